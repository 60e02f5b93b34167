/*
 * Starts Notepad on an output file and returns without waiting for it. The program is named by its
 * full path in the system folder, and the file's path reaches it as one quoted argument from
 * ViewerCommandLine.
 */
#include <windows.h>

#include <vector>

#include "viewer.h"
#include "win32_handle.h"

namespace {

class Notepad : public Viewer {
 public:
  bool Show(const std::string& path) override {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // 0 is a failure; a length of MAX_PATH or more is the size needed, with no usable path in the
    // buffer.
    if (length == 0 || length >= MAX_PATH) return false;
    const std::string program = std::string(folder, length) + "\\notepad.exe";
    const std::string command = ViewerCommandLine(program, path);
    if (command.empty()) return false;
    std::vector<char> commandLine(command.begin(), command.end());  // CreateProcessA may write to it
    // The range copied above leaves out the string's terminator, which CreateProcessA needs.
    commandLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return false;
    // Notepad goes on by itself: its process and thread are not ours to keep.
    const KernelHandle child(process.hProcess), thread(process.hThread);
    return true;
  }
};

Notepad platformFace;

}  // namespace

Seam<Viewer> viewer(platformFace);
