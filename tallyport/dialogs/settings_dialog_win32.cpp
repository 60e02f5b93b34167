// The settings dialog as a Win32 dialog (resource 1). The procedure hands
// each notification of a control to SettingsDialog and carries out what it
// asks of the controls; it keeps no settings of its own.

#include <windows.h>
#include <commctrl.h>

#include "settings_dialog.h"

namespace {

constexpr int kSettingsDialogResource = 1;
// Posted by PostFocus: wParam is the control that gets the focus back.
constexpr UINT kReturnFocus = WM_APP + 1;

class Win32DialogControls : public DialogControls {
 public:
  Win32DialogControls(HWND hwnd, HICON icon) : hwnd_(hwnd), icon_(icon) {}

  void SetTitleAndIcon(const std::string& title) override {
    SetWindowTextA(hwnd_, title.c_str());
    if (icon_) SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  }
  bool IsVisible() override { return IsWindowVisible(hwnd_) != FALSE; }
  WindowHandle Handle() override { return hwnd_; }
  void End(int result) override {
    ended = true;
    EndDialog(hwnd_, result);
  }

  std::string Text(int id) override {
    const HWND item = GetDlgItem(hwnd_, id);
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  void SetText(int id, const std::string& text) override {
    const HWND item = GetDlgItem(hwnd_, id);
    SetWindowTextA(item, text.c_str());
    // A field corrected while the user types keeps the caret at its end.
    if (GetFocus() == item) SendMessageA(item, EM_SETSEL, text.size(), text.size());
  }

  void LimitText(int id, int characters) override { SendDlgItemMessageA(hwnd_, id, EM_LIMITTEXT, characters, 0); }

  void SetItems(int id, const std::vector<std::string>& items) override {
    SendDlgItemMessageA(hwnd_, id, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
      SendDlgItemMessageA(hwnd_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  int Selection(int id) override { return static_cast<int>(SendDlgItemMessageA(hwnd_, id, CB_GETCURSEL, 0, 0)); }
  void Select(int id, int index) override { SendDlgItemMessageA(hwnd_, id, CB_SETCURSEL, index, 0); }

  bool IsChecked(int id) override { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }
  void SetCheck(int id, bool checked) override { CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED); }

  void Enable(int id, bool enabled) override { EnableWindow(GetDlgItem(hwnd_, id), enabled); }
  void SetSpinRange(int id, int lowest, int highest) override {
    SendDlgItemMessageA(hwnd_, id, UDM_SETRANGE32, lowest, highest);
  }

  int FocusedControl() override {
    const HWND focus = GetFocus();
    return focus && GetParent(focus) == hwnd_ ? GetDlgCtrlID(focus) : 0;
  }
  void PostFocus(int id) override { PostMessageA(hwnd_, kReturnFocus, id, 0); }

  // Once the dialog is ending, its controls lose the focus as it goes; that
  // is no user leaving a field.
  bool ended = false;

 private:
  HWND hwnd_;
  HICON icon_;
};

// What RunSettingsDialog hands to the dialog's creation.
struct DialogStart {
  HICON icon;
  ProgramContext& context;
};

struct OpenDialog {
  OpenDialog(HWND hwnd, const DialogStart& start) : controls(hwnd, start.icon), logic(controls, start.context) {}
  Win32DialogControls controls;
  SettingsDialog logic;
};

// What a notification of a control means to the dialog's logic.
bool EventOf(WORD notification, ControlEvent& event) {
  switch (notification) {
    case BN_CLICKED:
      event = ControlEvent::Clicked;
      return true;
    case CBN_SELCHANGE:
      event = ControlEvent::SelectionChanged;
      return true;
    case EN_CHANGE:
      event = ControlEvent::TextChanged;
      return true;
    case EN_KILLFOCUS:
      event = ControlEvent::FocusLost;
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK SettingsDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* open = reinterpret_cast<OpenDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      open = new OpenDialog(hwnd, *reinterpret_cast<const DialogStart*>(lParam));
      SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(open));
      open->logic.Open();
      return TRUE;
    case WM_COMMAND: {
      ControlEvent event;
      // The close box and Escape arrive as button 2, Enter as button 1.
      if (open && !open->controls.ended && EventOf(HIWORD(wParam), event)) open->logic.OnControl(LOWORD(wParam), event);
      return TRUE;
    }
    case kReturnFocus:
      if (open && !open->controls.ended) {
        SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, static_cast<int>(wParam))), TRUE);
        open->logic.OnFocusReturned();
      }
      return TRUE;
    case WM_DESTROY:
      SetWindowLongPtrA(hwnd, DWLP_USER, 0);
      delete open;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunSettingsDialog(void* icon, ProgramContext& context) {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  const DialogStart start{static_cast<HICON>(icon), context};
  return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSettingsDialogResource), nullptr,
                                          SettingsDialogProc, reinterpret_cast<LPARAM>(&start)));
}
