// The receive window as a Win32 dialog (resource 2). Window messages are
// turned into the calls of receive_window.h, one route per event: what the
// receiver thread asks for arrives as a posted notice message and is carried
// out here, on the dialog's thread, where the timers and controls belong;
// the TAPI line reports its call through the line callback, which runs on
// this thread too.

#include <windows.h>

#include <map>

#include "program_title.h"
#include "receive_window.h"

namespace {

constexpr int kReceiveDialog = 2;
constexpr int kIrInitDialog = 3;
constexpr int kProgramIcon = 999;
// Notices of the receiver: one message per kind, wParam = run, lParam = value.
constexpr UINT kFirstNoticeMessage = WM_USER + 10;
constexpr UINT kLastNoticeMessage = kFirstNoticeMessage + ReceiverNotice::RunFailed;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

class Dialog : public ReceiveWindowHost {
 public:
  explicit Dialog(HWND hwnd) : hwnd_(hwnd) {}

  void SetItemText(int id, const std::string& text) override { SetWindowTextA(Item(id), text.c_str()); }

  std::string ItemText(int id) override {
    char text[256] = {};
    GetWindowTextA(Item(id), text, sizeof text);
    return text;
  }

  // Showing what is shown, or hiding what is hidden, changes nothing.
  void ShowItem(int id, bool show) override {
    const HWND item = Item(id);
    const bool shown = (GetWindowLongPtrA(item, GWL_STYLE) & WS_VISIBLE) != 0;
    if (item && shown != show) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
  }
  void Repaint() override { UpdateWindow(hwnd_); }
  void SetTimer(int id, std::uint32_t ms) override { ::SetTimer(hwnd_, id, ms, nullptr); }
  void KillTimer(int id) override { ::KillTimer(hwnd_, id); }
  void End(int result) override { EndDialog(hwnd_, result); }
  void Minimize() override { ShowWindow(hwnd_, SW_MINIMIZE); }
  void ActivateWindowBelow() override { SetActiveWindow(GetWindow(hwnd_, GW_HWNDNEXT)); }

  void ShowIrInitDialog(bool show) override {
    if (!show) {
      if (irDialog_) DestroyWindow(irDialog_);
      irDialog_ = nullptr;
      return;
    }
    // A notice without a procedure of its own, over the middle of the window.
    irDialog_ = CreateDialogParamA(Instance(), MAKEINTRESOURCEA(kIrInitDialog), hwnd_, nullptr, 0);
    if (!irDialog_) return;
    RECT parent{}, child{};
    GetClientRect(hwnd_, &parent);
    GetWindowRect(irDialog_, &child);
    const int width = child.right - child.left, height = child.bottom - child.top;
    SetWindowPos(irDialog_, HWND_TOP, (parent.right - width) / 2, (parent.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(irDialog_);
  }

  void PostRetryStart() override { PostMessageA(hwnd_, kRetryStart, 0, 0); }
  WindowHandle Handle() override { return hwnd_; }

  void Post(const ReceiverNotice& notice) override {
    PostMessageA(hwnd_, kFirstNoticeMessage + notice.kind, notice.run, static_cast<LPARAM>(notice.value));
  }

 private:
  // The controls of the dialog resource live as long as the dialog: each is
  // looked up once, not at every change of the animation.
  HWND Item(int id) {
    HWND& item = items_[id];
    if (!item) item = GetDlgItem(hwnd_, id);
    return item;
  }

  HWND hwnd_;
  HWND irDialog_ = nullptr;
  std::map<int, HWND> items_;
};

// What the dialog keeps while it is open, in its own user data.
struct ReceiveDialog {
  ReceiveDialog(HWND hwnd, ProgramContext& context) : host(hwnd), logic(host, context) {}
  Dialog host;
  ReceiveWindowLogic logic;
};

INT_PTR CALLBACK ReceiveDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = new ReceiveDialog(hwnd, *reinterpret_cast<ProgramContext*>(lParam));
    SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    SetWindowTextA(hwnd, kProgramTitle);
    const HICON icon = LoadIconA(Instance(), MAKEINTRESOURCEA(kProgramIcon));
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    dialog->logic.Start();
    return TRUE;
  }
  auto* dialog = reinterpret_cast<ReceiveDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!dialog) return FALSE;  // messages before WM_INITDIALOG
  if (message >= kFirstNoticeMessage && message <= kLastNoticeMessage) {
    dialog->logic.Notice({static_cast<ReceiverNotice::Kind>(message - kFirstNoticeMessage),
                          static_cast<std::int32_t>(lParam), static_cast<std::uint32_t>(wParam)});
    return TRUE;
  }
  switch (message) {
    case WM_TIMER:
      dialog->logic.Timer(static_cast<int>(wParam));
      return TRUE;
    case kRetryStart:
      dialog->logic.Start();
      return TRUE;
    case WM_COMMAND:
      // Enter (IDOK) is no way to end a run: the receiver says when it is
      // complete. Abort, Escape and the close box abort.
      if (LOWORD(wParam) != IDOK) dialog->logic.Command(LOWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      SetWindowLongPtrA(hwnd, DWLP_USER, 0);
      delete dialog;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunReceiveWindow(ProgramContext& context) {
  DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kReceiveDialog), nullptr, ReceiveDialogProc,
                  reinterpret_cast<LPARAM>(&context));
  return kReceiveWindowResult;
}
