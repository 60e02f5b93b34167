/*
 * Takes the program's path and icon from the running module and passes the two modal windows on to
 * their own functions. The settings dialog gets the icon as it stands at the call, so
 * LoadProgramIcon has to run before it and ReleaseProgramIcon after it.
 */
#include <windows.h>

#include "program_shell.h"

namespace {

constexpr int kProgramIconResource = 999;

class Win32ProgramShell : public ProgramShell {
 public:
  std::string ExecutablePath() override {
    std::string path(MAX_PATH, '\0');
    for (;;) {
      const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
      // A path that does not fit fills the buffer and returns its whole size, so only a smaller
      // length is a complete path; 260 bytes grow to 520, then 1040. A failure returns 0 and gives
      // an empty path.
      if (length < path.size()) {
        path.resize(length);
        return path;
      }
      path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
  }

  void LoadProgramIcon() override {
    icon_ = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgramIconResource), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  }

  void ReleaseProgramIcon() override {
    // Loaded without LR_SHARED, the icon is ours to destroy; clearing the handle makes a second
    // release harmless.
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
  }

  int ShowSettingsDialog(ProgramContext& context) override { return RunSettingsDialog(icon_, context); }
  int ShowReceiveWindow(ProgramContext& context) override { return RunReceiveWindow(context); }

 private:
  HICON icon_ = nullptr;
};

Win32ProgramShell platformFace;

}  // namespace

Seam<ProgramShell> programShell(platformFace);
