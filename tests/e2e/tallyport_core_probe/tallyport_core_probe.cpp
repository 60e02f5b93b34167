// Drives the collector's core through its Win32 faces, one operation per
// run, so the end-to-end tests can check real Windows files, message boxes
// and the viewer under Wine. Prints one line per result.
//
//   tallyport_core_probe output <saveMode> <directory> <fileName> [<record>...]
//       opens the output, emits the records (none: finishes as a completed
//       collection without records); while the file is open, tries a second
//       open of it as another program would
//   tallyport_core_probe errorlog <directory> <code>    with messages off
//   tallyport_core_probe report <code>                  with messages on
//   tallyport_core_probe settings <programDirectory>   reads Tallyport.ini, writes it back with comPort + 1
//   tallyport_core_probe view <path>                    starts the viewer, names and closes its window

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "error_report.h"
#include "output.h"
#include "settings.h"
#include "viewer.h"

namespace {

bool SecondOpenSucceeds(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

int Output(int argc, char** argv) {
  CollectorSettings settings;
  settings.saveMode = static_cast<SaveMode>(std::atoi(argv[2]));
  settings.directory = argv[3];
  settings.fileName = argv[4];
  settings.viewData = 0;
  RunOutput output;
  const std::int32_t opened = OpenOutputFile(output.file, settings.saveMode, settings.directory, settings.fileName);
  std::printf("open %d %s\n", opened, settings.fileName.c_str());
  if (opened != 1) return 0;
  std::printf("second open %s\n",
              SecondOpenSucceeds(settings.directory + "\\" + settings.fileName) ? "succeeded" : "refused");
  const std::atomic<bool> typing{true};
  for (int i = 5; i < argc; ++i) {
    const std::string record = argv[i];
    std::printf("emit %d\n", EmitRecord(output, settings, reinterpret_cast<const std::uint8_t*>(record.data()),
                                         record.size(), typing));
  }
  output.file.Close();
  FinishOutput(nullptr, settings, settings.fileName, argc - 5);
  return 0;
}

BOOL CALLBACK FindViewerWindow(HWND window, LPARAM found) {
  char title[512];
  const std::string wanted = *reinterpret_cast<std::string*>(found);
  if (IsWindowVisible(window) && GetWindowTextA(window, title, sizeof title) > 0 &&
      std::string(title).rfind(wanted, 0) == 0) {
    *reinterpret_cast<std::string*>(found) = std::string("\x01") + title;
    PostMessageA(window, WM_CLOSE, 0, 0);
    return FALSE;
  }
  return TRUE;
}

int View(const std::string& path) {
  std::printf("started %d\n", viewer->Show(path) ? 1 : 0);
  const std::string fileName = path.substr(path.rfind('\\') + 1);
  for (int i = 0; i < 300; ++i) {
    std::string found = fileName;
    EnumWindows(FindViewerWindow, reinterpret_cast<LPARAM>(&found));
    if (found[0] == '\x01') {
      std::printf("window %s\n", found.c_str() + 1);
      return 0;
    }
    Sleep(100);
  }
  std::printf("no window\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the tests compare plain LF lines
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "output" && argc >= 5) return Output(argc, argv);
  if (command == "errorlog" && argc == 4) {
    std::printf("report %d\n", ReportError(nullptr, std::atoi(argv[3]), {false, argv[2]}));
    return 0;
  }
  if (command == "report" && argc == 3) {
    std::printf("report %d\n", ReportError(nullptr, std::atoi(argv[2]), {}));
    return 0;
  }
  if (command == "settings" && argc == 3) {
    const std::string settingsPath = SettingsPathIn(argv[2]);
    CollectorSettings settings = ReadSettingsFile(settingsPath);
    SplitPathToken(settings, settings.pathToken, true);
    std::printf("directory %s file %s port %d\n", settings.directory.c_str(), settings.fileName.c_str(),
                settings.comPort);
    settings.comPort += 1;
    SaveSettings(settingsPath, FormatSettingsText(settings));
    return 0;
  }
  if (command == "view" && argc == 3) return View(argv[2]);
  std::fprintf(stderr, "usage: see the head of tallyport_core_probe.cpp\n");
  return 2;
}
