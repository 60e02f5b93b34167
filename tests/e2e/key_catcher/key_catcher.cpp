// Key catcher: a small window with one multi-line edit field that holds the
// keyboard focus and, when the window is closed, saves what was typed into
// it (as Windows-1252) to the file named on its command line. The keyboard
// emulation tests type into it.
//
// Under Wine without a window manager a minimised window stays active, so
// the catcher takes the foreground back by itself, every tenth of a second.
//
// With --pop-up, once its field holds a whole line the catcher opens a
// second window, "Pop-up", with a field of its own, and from then on keeps
// that one in front, as a program opens a dialog after an Enter.
//
//   key_catcher OUTPUT_FILE [--pop-up]

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kEdit = 100;
constexpr UINT_PTR kKeepFocus = 1;
std::string outputPath;
bool popUpAfterALine = false;
HWND mainWindow = nullptr;
HWND popUp = nullptr;  // once opened, the window kept in front

void Save(HWND edit) {
  const int length = GetWindowTextLengthW(edit);
  std::vector<wchar_t> text(length + 1);
  GetWindowTextW(edit, text.data(), length + 1);
  std::string bytes(length * 2 + 1, '\0');
  const int n = WideCharToMultiByte(1252, 0, text.data(), length, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, nullptr);
  bytes.resize(n > 0 ? n : 0);
  HANDLE file = CreateFileA(outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 8, 8, 300,
                                  120, hwnd, reinterpret_cast<HMENU>(kEdit), nullptr, nullptr);
      SetFocus(edit);
      SetTimer(hwnd, kKeepFocus, 100, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (hwnd != (popUp ? popUp : mainWindow)) return 0;
      if (GetForegroundWindow() != hwnd) SetForegroundWindow(hwnd);
      if (GetFocus() != GetDlgItem(hwnd, kEdit)) SetFocus(GetDlgItem(hwnd, kEdit));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(GetDlgItem(hwnd, kEdit));
      return 0;
    case WM_COMMAND:
      if (hwnd == mainWindow && popUpAfterALine && !popUp && HIWORD(wParam) == EN_CHANGE &&
          GetWindowTextLengthW(GetDlgItem(hwnd, kEdit)) > 0) {
        wchar_t text[256] = {};
        GetWindowTextW(GetDlgItem(hwnd, kEdit), text, 256);
        if (wcschr(text, L'\n')) {
          popUp = CreateWindowExW(0, L"KeyCatcher", L"Pop-up", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 40, 340, 180,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
          SetForegroundWindow(popUp);
        }
      }
      return 0;
    case WM_CLOSE:
      if (hwnd == mainWindow) Save(GetDlgItem(hwnd, kEdit));
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (hwnd == mainWindow) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  outputPath = argv[1];
  popUpAfterALine = argc > 2 && std::string(argv[2]) == "--pop-up";
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KeyCatcher";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&wc);
  mainWindow = CreateWindowExW(0, L"KeyCatcher", L"Key catcher", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 340, 180,
                               nullptr, nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(mainWindow);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
