// paiement: the program start. The till runs it once per payment with the
// request as key=value arguments; it ends when its window closes, leaving
// "resultat.paie" beside itself, and exits with the result code written there
// (or that could not be written). One paiement runs at a time per folder: it
// holds "paiement.lock" there until it ends; one that cannot take that lock
// exits at once with ERROR_NAK_ENQ (the terminal is busy), touching neither
// the port nor any file.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dll_search.h"
#include "event_loop.h"
#include "fmain.h"
#include "folder_lock.h"

// Arguments reach the program as the till wrote them: no wildcard expansion.
int _dowildcard = 0;

namespace {

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

TFMain* FMain = nullptr;

int main(int argc, char** argv) {
  LoadDllsFromSystemFolderOnly();
  const std::string exe = ExecutablePath();
  // Released by the system when the process ends, however it ends.
  const auto verrou = FolderLock::Take(exe.substr(0, exe.find_last_of("\\/") + 1) + "paiement.lock");
  if (!verrou) return ERROR_NAK_ENQ;

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  auto loop = CreatePlatformEventLoop();  // before any component, which it outlives
  TApplication application(*loop, exe, std::vector<std::string>(argv + 1, argv + argc));
  application.SetShowMainForm(false);  // set again once the window is ready
  FMain = new TFMain(&application);
  application.Run();
  // The window has closed: the terminal is told, both files are written and
  // closed. Nothing that is left may keep the till waiting (a serial driver
  // slow to give up a transfer, a window manager slow to take the window
  // away): the process ends here, and the system releases the port.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(FMain->ErreurGenerale()));
  return FMain->ErreurGenerale();
}
