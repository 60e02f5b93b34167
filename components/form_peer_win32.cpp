// The peer of a form: its top-level window. The window stacks the children
// in tab order, containers (group boxes, panels) below everything, so what a
// container holds is drawn over it, and hands the keyboard to the dialog
// manager so that Tab and the arrows move between the controls.

#include <windows.h>

#include <vector>

#include "event_loop_win32.h"
#include "forms.h"
#include "widget_set_win32.h"

namespace {

constexpr char kFormClass[] = "TForm";

}  // namespace

FormPeer::FormPeer(TCustomForm& form) : form_(form) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  // A function-local static registers the class once for the process, however many forms are made.
  static const ATOM windowClass = [instance] {
    WNDCLASSEXA description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &FormPeer::WindowProc;
    description.hInstance = instance;
    description.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The system takes a colour index plus one in place of a brush, because zero would mean no
    // background brush.
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    description.hIcon = LoadIconA(instance, "MAINICON");
    description.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    description.lpszClassName = kFormClass;
    return RegisterClassExA(&description);
  }();
  (void)windowClass;

  if (const WindowDC screen{GetDC(nullptr)}; screen.valid()) dpi_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // The font's description is kept beside the font itself, so that MakeFont can derive other
    // heights from it.
    messageFont_ = metrics.lfMessageFont;
    font_.reset(CreateFontIndirectA(&messageFont_));
  } else {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof messageFont_, &messageFont_);
    font_.reset(CreateFontIndirectA(&messageFont_));
  }

  const DWORD style = WS_OVERLAPPEDWINDOW;
  // The form's size is that of the client area; AdjustWindowRectEx grows the rectangle by the
  // frame and caption. With 8 pixels at the sides and bottom and 31 on top, 800 x 600 becomes {-8,
  // -31, 808, 608}, a window of 816 x 639.
  RECT outer{0, 0, Scale(form.Width()), Scale(form.Height())};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
  // The last argument brings this object to WindowProc, which stores it at WM_NCCREATE, so hwnd_
  // is set before the call returns. The style lacks WS_VISIBLE: the window stays hidden until
  // Changed shows it.
  hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, kFormClass, form.Caption().c_str(), style, Scale(form.Left()),
                          Scale(form.Top()), outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                          instance, this);

  // Tab, arrows and the like move between the controls as in a dialog box.
  loop_ = dynamic_cast<TWin32EventLoop*>(TEventLoop::Current());
  // The cast gives null when the current loop is of another type or there is none; the form then
  // works without dialog keys.
  if (loop_ != nullptr) {
    const HWND window = hwnd_;
    // True means that the dialog manager has processed the message, which must then not be
    // translated or dispatched again.
    loop_->SetPreTranslate([window](MSG& message) { return IsDialogMessageA(window, &message) != FALSE; });
  }
}

FormPeer::~FormPeer() {
  // The hook holds the window handle, so it is taken out before the window is destroyed.
  if (loop_ != nullptr) loop_->SetPreTranslate({});
  if (hwnd_ != nullptr) {
    // DestroyWindow sends messages while it runs. With the pointer cleared they go to
    // DefWindowProcA and cannot reach a form that is being taken down.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

GdiFont FormPeer::MakeFont(int characterHeight) const {
  LOGFONTA font = messageFont_;
  // A negative height asks for the height of the characters; a positive one would mean the cell,
  // internal leading included. Width 0 lets the system choose the width that suits the height.
  font.lfHeight = -Scale(characterHeight);
  font.lfWidth = 0;
  return GdiFont(CreateFontIndirectA(&font));
}

void FormPeer::Changed(TChange what) {
  switch (what) {
    case TChange::Bounds:
      Resize();
      break;
    case TChange::Text:
      SetWindowTextA(hwnd_, form_.Caption().c_str());
      break;
    case TChange::Enabled:
      EnableWindow(hwnd_, form_.Enabled());
      break;
    case TChange::Visible:
      if (form_.IsVisible()) {
        // The order is built before the first showing and kept: hiding and showing the form again
        // does not restack it.
        if (!stacked_) StackInTabOrder();
        stacked_ = true;
        ShowWindow(hwnd_, SW_SHOW);
        UpdateWindow(hwnd_);
        FocusFirstControl();
      } else if (!form_.Closed() || TApplication::Current() == nullptr || !TApplication::Current()->Terminated()) {
        // The main window that closes is not hidden: the program ends, and
        // the window with it. Hiding it can wait seconds under Wine for the
        // window manager, and the till waits for the program to end.
        ShowWindow(hwnd_, SW_HIDE);
      }
      break;
    default:
      break;
  }
}

void FormPeer::Resize() {
  // applying_ breaks the circle between form and window in both directions. A size that WM_SIZE is
  // just handing to the form is already in place, so there is nothing to do here. SetWindowPos
  // below sends WM_SIZE before it returns, and the flag keeps that size from going back to the
  // form.
  if (applying_) return;
  applying_ = true;
  RECT outer{0, 0, Scale(form_.Width()), Scale(form_.Height())};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)));
  // SWP_NOMOVE makes the zero position ignored, so the window stays where it is on the screen.
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = false;
}

// Builds one list, front to back: the tab sequence, then the controls without a tab stop, then the
// containers at all depths. With an edit E and a button B in a group box G and a label L on the
// form, the list is E, B, L, G.
void FormPeer::StackInTabOrder() {
  std::vector<TControl*> order = form_.TabSequence();
  std::vector<TControl*> plain, containers;
  auto collect = [&](auto&& self, const TWinControl& parent) -> void {
    for (int i = 0; i < parent.ControlCount(); ++i) {
      TControl* control = parent.Controls(i);
      if (const auto* container = dynamic_cast<const TWinControl*>(control)) {
        containers.push_back(control);
        self(self, *container);
      } else if (!control->TabStop()) {
        plain.push_back(control);
      }
    }
  };
  collect(collect, form_);
  order.insert(order.end(), plain.begin(), plain.end());
  order.insert(order.end(), containers.begin(), containers.end());
  // Each window is put directly behind the previous one, so the list must be walked from front to
  // back.
  HWND previous = HWND_TOP;
  for (TControl* control : order) {
    const auto* peer = static_cast<const ControlPeer*>(control->Peer());
    // A control without a peer has no window to place; previous stays as it is, and the chain goes
    // on with the next control.
    if (peer == nullptr) continue;
    SetWindowPos(peer->hwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = peer->hwnd();
  }
}

// Prefers the form's active control and otherwise takes the first usable one in tab order. Without
// a usable control the focus stays where it is. Peers of controls must be of type ControlPeer for
// the cast to hold.
void FormPeer::FocusFirstControl() {
  auto usable = [](const TControl* c) { return c != nullptr && c->Peer() != nullptr && c->IsVisible() && c->Enabled(); };
  TControl* target = form_.ActiveControl();
  if (!usable(target)) {
    target = nullptr;
    for (TControl* control : form_.TabSequence())
      if (usable(control)) {
        target = control;
        break;
      }
  }
  if (target != nullptr) SetFocus(static_cast<const ControlPeer*>(target->Peer())->hwnd());
}

LRESULT CALLBACK FormPeer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no peer and get the default handling. WM_NCCREATE
  // itself also goes on to DefWindowProcA, whose nonzero result lets the creation continue.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<FormPeer*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (peer != nullptr) {
    switch (message) {
      case WM_COMMAND:
        // For a control's notification lParam is the control's window and the high word of wParam
        // the code; for menus and accelerators lParam is zero. The user data of a child window
        // must be null or its ControlPeer.
        if (lParam != 0) {
          auto* control = reinterpret_cast<ControlPeer*>(GetWindowLongPtrA(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
          if (control != nullptr) control->Command(HIWORD(wParam));
        }
        return 0;
      case WM_SIZE:
        // A minimized window reports an empty client area, which must not become the form's size.
        if (!peer->applying_ && wParam != SIZE_MINIMIZED) {
          peer->applying_ = true;
          peer->form_.UserResized(peer->Unscale(LOWORD(lParam)), peer->Unscale(HIWORD(lParam)));
          peer->applying_ = false;
        }
        return 0;
      case WM_CLOSE:
        // The default handling would destroy the window. Here the form decides, and a close
        // handler that answers caNone keeps it open.
        peer->form_.UserClose();
        return 0;
      case WM_ENDSESSION:
        // The session ends and the process with it once this returns: close
        // now, so the window's closing work is done.
        if (wParam) peer->form_.UserClose();
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}
