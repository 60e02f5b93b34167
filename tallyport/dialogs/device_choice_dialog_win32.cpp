/*
 * Runs the device choice as a modal Win32 dialog. Run passes the lines through DialogBoxParamA to
 * the dialog procedure, which wraps the window handle and forwards opening, OK and closing to the
 * shared behaviour. The result given to EndDialog comes back as Run's return value.
 */
#include <windows.h>

#include "device_choice_dialog.h"

namespace {

class Win32DeviceChoiceWindow : public DeviceChoiceWindow {
 public:
  explicit Win32DeviceChoiceWindow(HWND dialog) : dialog_(dialog) {}
  void ClearList() override { SendDlgItemMessageA(dialog_, kDeviceList, CB_RESETCONTENT, 0, 0); }
  void AddItem(const std::string& text) override {
    // A list box style that sorts would break the link between an item's index and its place in
    // `lines`, on which the result rests.
    SendDlgItemMessageA(dialog_, kDeviceList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Select(int index) override { SendDlgItemMessageA(dialog_, kDeviceList, CB_SETCURSEL, index, 0); }
  int Selection() override {
    return static_cast<int>(SendDlgItemMessageA(dialog_, kDeviceList, CB_GETCURSEL, 0, 0));  // CB_ERR is -1
  }
  void End(int result) override { EndDialog(dialog_, result); }

 private:
  HWND dialog_;
};

// What the list shows, handed to the dialog procedure with WM_INITDIALOG.
struct DeviceChoiceList {
  // A reference, not a copy: the caller's vector must outlive the dialog.
  const std::vector<std::string>& lines;
  int chosen;
};

INT_PTR CALLBACK DeviceChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Made anew for each message; it holds nothing but the handle, so no state is lost between
  // messages.
  Win32DeviceChoiceWindow window(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      const auto* list = reinterpret_cast<const DeviceChoiceList*>(lParam);
      DeviceChoiceOpened(window, list->lines, list->chosen);
      return TRUE;
    }
    case WM_COMMAND:
      // The close box (and Esc) arrive as IDCANCEL.
      if (LOWORD(wParam) == IDCANCEL) DeviceChoiceClosed(window);
      else DeviceChoiceCommand(window, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

class Win32DeviceChoice : public DeviceChoiceDialogs {
 public:
  int Run(WindowHandle owner, const std::vector<std::string>& lines, int chosen) override {
    // May live on the stack, because DialogBoxParamA returns only after the dialog has ended.
    const DeviceChoiceList list{lines, chosen};
    return static_cast<int>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDeviceChoiceDialogId),
                                            static_cast<HWND>(owner), DeviceChoiceProc,
                                            reinterpret_cast<LPARAM>(&list)));
  }
};

Win32DeviceChoice platformFace;

}  // namespace

Seam<DeviceChoiceDialogs> deviceChoiceDialog(platformFace);
