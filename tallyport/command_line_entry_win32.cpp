// A minimal start for Tallyport.exe: the settings from the command line (or,
// without one, from Tallyport.ini), one receive window, and the end. The
// program's full start-up with its settings dialog takes this place.

#include <windows.h>

#include <cstring>
#include <string>

#include "files.h"
#include "receive_window.h"
#include "settings.h"

namespace {

constexpr std::size_t kLongestCommandLine = 359;

// The folder of the executable; a drive root keeps its backslash (C:\).
std::string ExecutableFolder() {
  char path[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  const std::size_t last = folder.rfind('\\');
  if (last == std::string::npos) return folder;
  return folder.substr(0, last > 0 && folder[last - 1] == ':' ? last + 1 : last);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  ResetSettings();
  programDirectory = ExecutableFolder();
  ChangeCurrentDirectory(programDirectory);
  if (std::strlen(commandLine) > kLongestCommandLine) return 0;
  if (*commandLine) SettingsFromCommandLine(commandLine);
  else ReadSettingsFile();
  if (settings.saveMode == SaveMode::Append) settings.keepOnline = 0;
  if (settings.saveMode != SaveMode::KeyboardEmulation)
    SplitPathToken(settings.pathToken, settings.saveMode != SaveMode::AutoFileName);
  RunReceiveWindow();
  return 0;
}
