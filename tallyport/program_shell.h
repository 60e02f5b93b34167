#pragma once
// What start-up needs from the platform: the program's own path, its icon
// and its two modal windows. A seam, so the start-up sequence runs headless
// in tests, where a fake records the order of the windows and plays them.

#include <string>

#include "program_context.h"
#include "receive_window.h"
#include "seam.h"
#include "settings_dialog.h"

class ProgramShell {
 public:
  virtual ~ProgramShell() = default;
  // The full Windows path of the running executable.
  virtual std::string ExecutablePath() = 0;
  // The program icon (icon group 999), big icon of both windows.
  virtual void LoadProgramIcon() = 0;
  virtual void ReleaseProgramIcon() = 0;
  // The settings dialog (dialog 1), modal and without owner, on the settings
  // of `context`: 1 confirmed, 2 cancelled.
  virtual int ShowSettingsDialog(ProgramContext& context) = 0;
  // The receive window (dialog 2), modal and without owner: one collection
  // (or, kept online, one after another), its ending left in `context`.
  // Always 3.
  virtual int ShowReceiveWindow(ProgramContext& context) = 0;
};

// Win32: the executable's module and its resources. POSIX (no desktop): a
// program at C:\Tallyport\Tallyport.exe whose settings dialog is cancelled.
extern Seam<ProgramShell> programShell;

// The directory of the running executable: its path cut at the last
// backslash, which stays when a colon stands before it (C:\).
std::string ProgramDirectoryFromExecutable();
