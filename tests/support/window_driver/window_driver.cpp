// Window driver: a small console tool that the end-to-end tests run under the
// same Wine as the program under test. It finds a visible top-level window by
// its exact title and reads or works its controls by id, the way a user would,
// so tests never depend on screen scraping.
//
//   window_driver list
//   window_driver foreground                 prints the title of the window that has the keyboard
//   window_driver wait <title> <ms>          waits until the window is shown
//   window_driver gone <title> <ms>          waits until no such window is shown
//   window_driver text <title> [<id>]        prints the window's or control's text
//   window_driver set-text <title> <id> <text>
//   window_driver select <title> <id> <index> selects a list item as a user would
//   window_driver items <title> <id>         prints a list's items, one per line
//   window_driver state <title> <id>         prints "visible=V enabled=E checked=C"
//   window_driver picture <title> <id>       prints which bitmap a picture control shows (its handle)
//   window_driver click <title> <id|text:Caption>
//   window_driver focus <title> <id>          moves a dialog's focus to the control, as Tab would
//   window_driver focused <title>            prints the id of the control with the focus (of the
//                                            list, when it is in the edit of a drop-down list)
//   window_driver close <title>
//   window_driver point <title> <id|text:Caption|close-box>
//                                            prints "X Y", a screen point on the control's middle
//                                            or on the window's close box, for a real mouse click
//   window_driver paint <title>              returns once the window has painted itself whole
//                                            (for a screenshot of a slow program)
//   window_driver fits <title> <id> <face> <points> [<text>]
//                                            prints "fits" when the text (the control's own when
//                                            none is given) drawn as a static control draws it, in
//                                            the dialog font <face> <points>, needs no more room than
//                                            the control has; else "cut: needs WxH, has WxH"
//
// When TP_WINDOW_SCOPE names a folder (a Windows path), only windows of
// programs started from that folder count, so scenarios that run side by side
// never see each other's windows.
//
// Titles and texts may carry %XX escapes for bytes outside printable ASCII.
// Output is the raw Windows-1252 bytes of the texts. Exit status: 0 done,
// 1 not found or timed out, 2 bad usage.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Unescape(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '%' && std::isxdigit(static_cast<unsigned char>(s[1])) &&
        std::isxdigit(static_cast<unsigned char>(s[2]))) {
      out += static_cast<char>(std::strtol(std::string(s + 1, 2).c_str(), nullptr, 16));
      s += 2;
    } else {
      out += *s;
    }
  }
  return out;
}

void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string TextOf(HWND hwnd) {
  // WM_GETTEXT is marshalled across processes, unlike GetWindowText for
  // controls of another process.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::vector<char> buffer(length + 2);
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                      5000, &copied);
  return std::string(buffer.data(), copied);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool InScope(HWND hwnd) {
  char scope[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("TP_WINDOW_SCOPE", scope, sizeof scope) || !scope[0]) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  char image[MAX_PATH] = {};
  DWORD size = sizeof image;
  const bool known = QueryFullProcessImageNameA(process, 0, image, &size);
  CloseHandle(process);
  return known && Lower(image).rfind(Lower(scope), 0) == 0;
}

struct ChildSearch {
  std::string text;
  HWND found = nullptr;
};

BOOL CALLBACK MatchChildText(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (TextOf(hwnd) == search->text) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A control by numeric id, or by its caption with "text:Caption".
HWND FindControl(HWND top, const std::string& which) {
  if (which.rfind("text:", 0) == 0) {
    ChildSearch search{which.substr(5)};
    EnumChildWindows(top, MatchChildText, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  return GetDlgItem(top, std::atoi(which.c_str()));
}

struct Search {
  std::string title;
  std::string control;  // when set, only a window holding this control counts
  HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(hwnd) || !InScope(hwnd)) return TRUE;
  char title[512] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  if (search->title == title && (search->control.empty() || FindControl(hwnd, search->control))) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The first shown window with this title; with `control`, the first that
// holds it (a program's message box may carry the title of its window).
HWND FindTopLevel(const std::string& title, const std::string& control = {}) {
  Search search{title, control};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitTopLevel(const std::string& title, DWORD ms, const std::string& control = {}) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND hwnd = FindTopLevel(title, control)) return hwnd;
    if (GetTickCount() - start >= ms) return nullptr;
    Sleep(50);
  }
}

BOOL CALLBACK ListOne(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd) || !InScope(hwnd)) return TRUE;
  char title[512] = {}, cls[256] = {};
  GetWindowTextA(hwnd, title, sizeof title);
  GetClassNameA(hwnd, cls, sizeof cls);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char line[900];
  std::snprintf(line, sizeof line, "%p pid=%lu class=%s title=%s\n", static_cast<void*>(hwnd),
                static_cast<unsigned long>(pid), cls, title);
  Print(line);
  return TRUE;
}

int Usage() {
  Print("usage: window_driver list|foreground|wait|gone|text|set-text|select|items|state|picture|click|focus|focused|"
        "close|point|paint|fits ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "list") {
    EnumWindows(ListOne, 0);
    return 0;
  }
  if (command == "foreground") {
    HWND active = GetForegroundWindow();
    if (!active) {
      Print("(none)");
      return 0;
    }
    // With the focused control's class and whether the thread is in a menu
    // (a lone Alt opens the window's menu mode).
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(active, nullptr), &info);
    char cls[128] = "-";
    if (info.hwndFocus) GetClassNameA(info.hwndFocus, cls, sizeof cls);
    char line[256];
    std::snprintf(line, sizeof line, " (focus %s %d, flags %#lx)", cls, info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0,
                  static_cast<unsigned long>(info.flags));
    Print(TextOf(active) + line);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string title = Unescape(argv[2]);

  if (command == "wait") {
    return WaitTopLevel(title, argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10000) ? 0 : 1;
  }
  if (command == "gone") {
    const DWORD ms = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10000;
    const DWORD start = GetTickCount();
    while (FindTopLevel(title)) {
      if (GetTickCount() - start >= ms) return 1;
      Sleep(50);
    }
    return 0;
  }

  const std::string which = argc > 3 ? Unescape(argv[3]) : std::string();
  const bool wholeWindow = command == "close" || which == "close-box";
  HWND top = WaitTopLevel(title, 2000, wholeWindow ? std::string() : which);
  if (!top) top = WaitTopLevel(title, 0);
  if (!top) {
    Print("no window titled " + title + "\n");
    return 1;
  }
  if (command == "close") {
    PostMessageA(top, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == "point" && which == "close-box") {
    // The close box is the caption's rightmost button; the window itself
    // says where, through its hit test along the caption's middle.
    RECT outer{};
    GetWindowRect(top, &outer);
    const int y = outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int first = -1, last = -1;
    for (int x = outer.right - 1; x > outer.right - 200 && x > outer.left; --x) {
      DWORD_PTR hit = 0;
      SendMessageTimeoutA(top, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000, &hit);
      if (hit == HTCLOSE) {
        if (last < 0) last = x;
        first = x;
      } else if (last >= 0) {
        break;
      }
    }
    if (last < 0) {
      Print("no close box\n");
      return 1;
    }
    Print(std::to_string((first + last) / 2) + " " + std::to_string(y));
    return 0;
  }
  if (command == "paint") {
    // RDW_UPDATENOW sends WM_PAINT to each part that needs it and waits for
    // the program to have handled it.
    return RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW)
               ? 0
               : 1;
  }
  if (command == "focused") {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info) || !info.hwndFocus) return 1;
    // The window's own control that holds the focus, not a part of it.
    HWND focus = info.hwndFocus;
    if (IsChild(top, focus))
      while (GetParent(focus) != top) focus = GetParent(focus);
    Print(std::to_string(GetDlgCtrlID(focus)));
    return 0;
  }
  if (command == "text" && argc == 3) {
    Print(TextOf(top));
    return 0;
  }
  if (argc < 4) return Usage();
  HWND control = FindControl(top, which);
  if (!control) {
    Print("no control " + std::string(argv[3]) + "\n");
    return 1;
  }
  if (command == "text") {
    Print(TextOf(control));
    return 0;
  }
  if (command == "point") {
    RECT r{};
    GetWindowRect(control, &r);
    Print(std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    return 0;
  }
  if (command == "state") {
    const LRESULT checked = SendMessageA(control, BM_GETCHECK, 0, 0);
    char line[80];
    std::snprintf(line, sizeof line, "visible=%d enabled=%d checked=%d", IsWindowVisible(control) ? 1 : 0,
                  IsWindowEnabled(control) ? 1 : 0, checked == BST_CHECKED ? 1 : 0);
    Print(line);
    return 0;
  }
  if (command == "picture") {
    DWORD_PTR bitmap = 0;
    SendMessageTimeoutA(control, STM_GETIMAGE, IMAGE_BITMAP, 0, SMTO_ABORTIFHUNG, 5000, &bitmap);
    Print(std::to_string(static_cast<unsigned long long>(bitmap)));
    return 0;
  }
  if (command == "focus") {
    PostMessageA(top, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    return 0;
  }
  if (command == "click") {
    PostMessageA(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "items") {
    const LRESULT count = SendMessageA(control, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // Wide: Wine hands the list's text of another process back unconverted.
      std::vector<wchar_t> item(SendMessageW(control, CB_GETLBTEXTLEN, i, 0) + 2);
      SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      char text[1024] = {};
      WideCharToMultiByte(CP_ACP, 0, item.data(), -1, text, sizeof text, nullptr, nullptr);
      Print(std::string(text) + "\n");
    }
    return 0;
  }
  if (argc < 5) return Usage();
  if (command == "fits" && argc >= 6) {
    // The font as the dialog manager makes it from the template's face and
    // size: a font of another process cannot be looked into.
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(std::atoi(argv[5]), GetDeviceCaps(screen, LOGPIXELSY), 72);
    const HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_DONTCARE, Unescape(argv[4]).c_str());
    const HGDIOBJ before = SelectObject(screen, font);
    const std::string text = argc > 6 ? Unescape(argv[6]) : TextOf(control);
    RECT box{};
    GetClientRect(control, &box);
    RECT needed = box;
    DrawTextA(screen, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_EXPANDTABS);
    SelectObject(screen, before);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    const auto size = [](const RECT& r) {
      return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    };
    const bool fits = needed.right - needed.left <= box.right && needed.bottom - needed.top <= box.bottom;
    Print(fits ? "fits" : "cut: needs " + size(needed) + ", has " + size(box));
    return 0;
  }
  if (command == "set-text") {
    const std::string text = Unescape(argv[4]);
    SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return 0;
  }
  if (command == "select") {
    const int index = std::atoi(argv[4]);
    SendMessageA(control, CB_SETCURSEL, index, 0);
    // A user's choice also tells the parent, which is what the program reacts to.
    PostMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
    return 0;
  }
  return Usage();
}
