#pragma once
// What the program knows from its start to its end, owned by start-up and
// handed by reference to the settings dialog and the receive window. Used on
// the user-interface thread only.

#include <cstdint>
#include <string>

#include "run_ending.h"
#include "settings.h"

struct ProgramContext {
  CollectorSettings settings;
  // Directory of the executable, made the current directory at start.
  std::string programDirectory;
  // programDirectory + "\Tallyport.ini"; empty when the settings came from
  // the command line.
  std::string settingsPath;
  // How the last run ended; the program's exit code follows from it.
  RunEnding lastRunEnding;
  // The TAPI line "&Modem config" chose, an index into the data-modem lines
  // as TAPI lists them.
  std::int32_t chosenModemLine = 0;
};
