#pragma once
// The one settings record of the collector, shared by every part of it.
// Written on the user-interface thread (start-up, settings dialog); the
// receiver thread reads it during a collection and, in AutoFileName mode,
// replaces fileName. The settings dialog is never open during a collection,
// so no lock guards it.

#include <cstdint>
#include <string>

enum class SaveMode : std::uint8_t {
  Overwrite = 0,
  Append = 1,
  KeyboardEmulation = 2,
  AutoFileName = 3,
  AutoAppend = 4,
};

enum class InterfaceType : std::uint8_t {
  SerialOrIrda = 0,
  CradleIr = 1,
  ModemTapi = 2,
  ModemCom = 3,
};

// Longest path the collector handles, and the text limits derived from it.
constexpr int kMaxPath = 260;

struct CollectorSettings {
  std::string directory;  // no trailing backslash except a drive root's (C:\)
  std::string fileName;   // without directory
  SaveMode saveMode = SaveMode::Overwrite;
  InterfaceType interfaceType = InterfaceType::SerialOrIrda;
  std::int32_t comPort = 1;     // 1..255, 1 is COM1
  std::uint8_t baudIndex = 0;   // 0 = 115200, 1 = 57600, 2 = 38400, 3 = 19200, 4 = 9600
  std::uint8_t addReturn = 1;
  std::uint8_t addLineFeed = 1;
  std::uint8_t showErrors = 1;
  std::uint8_t viewData = 1;
  std::uint8_t alwaysShowDialog = 1;
  std::uint8_t keepOnline = 0;
  std::int32_t pollingTime = 2;  // seconds, 1..999
  std::int32_t charDelay = 2;    // milliseconds, 0..255
  std::uint8_t fromCommandLine = 0;
  std::string pathToken;  // first field of the settings text, blanks removed
};

extern CollectorSettings settings;

// Directory of the executable, made the current directory at start.
extern std::string programDirectory;
// programDirectory + "\Tallyport.ini".
extern std::string settingsPath;
