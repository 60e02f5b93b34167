/*
 * Lets start-up run without a desktop: the path is fixed, there is no icon, and both windows
 * return their result at once.
 */
#include "program_shell.h"

namespace {

class NoDesktop : public ProgramShell {
 public:
  std::string ExecutablePath() override { return "C:\\Tallyport\\Tallyport.exe"; }
  void LoadProgramIcon() override {}
  void ReleaseProgramIcon() override {}
  int ShowSettingsDialog(ProgramContext&) override { return kSettingsCancelled; }
  int ShowReceiveWindow(ProgramContext&) override { return kReceiveWindowResult; }
};

NoDesktop platformFace;

}  // namespace

Seam<ProgramShell> programShell(platformFace);
