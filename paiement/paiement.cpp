// paiement: the program start. The till runs it once per payment with the
// request as key=value arguments; it ends when its window closes, leaving
// "resultat.paie" beside itself. The exit status carries nothing.

#include <windows.h>
#include <commctrl.h>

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

}  // namespace

TFMain* FMain = nullptr;

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  auto loop = CreatePlatformEventLoop();  // before any component, which it outlives
  TApplication application(*loop, ExecutablePath(), std::vector<std::string>(argv + 1, argv + argc));
  application.SetShowMainForm(false);  // set again once the window is ready
  FMain = new TFMain(&application);
  application.Run();
  return 0;
}
