// paiement: the program start. The till runs it once per payment with the
// request as key=value arguments; it ends when its window closes, leaving
// "resultat.paie" beside itself, and exits with the result code written there
// (or that could not be written). One paiement runs at a time per folder: a
// second one exits at once with ERROR_NAK_ENQ (the terminal is busy),
// touching neither the port nor any file.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "event_loop.h"
#include "fmain.h"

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

// Held until the process ends, by the one paiement of this folder. The name
// is the folder's, case folded and hashed (a kernel object name has no "\"),
// in the global namespace so that a till under another account counts too.
bool SeulDansLeDossier(const std::string& exe) {
  const std::string dossier = exe.substr(0, exe.find_last_of("\\/") + 1);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : dossier) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
  }
  char name[64];
  wsprintfA(name, "Global\\paiement-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
            static_cast<unsigned long>(hash & 0xFFFFFFFFu));
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  return mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace

TFMain* FMain = nullptr;

int main(int argc, char** argv) {
  const std::string exe = ExecutablePath();
  if (!SeulDansLeDossier(exe)) return ERROR_NAK_ENQ;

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
