// Idle window: a small window with one line of text that waits in its
// message loop and does nothing else. What it costs under Wine is Wine's own
// share of an idle program, beside which the idle CPU benchmark puts ours.
//
//   idle_window

#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "IdleWindow";
  if (!RegisterClassA(&windowClass)) return 1;
  HWND window = CreateWindowA("IdleWindow", "Idle window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, 240, 120, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  CreateWindowA("STATIC", "Waiting.", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window, nullptr, instance, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
