// The Win32 mirror of forms and controls. A form is a top-level window; every
// control of it, whatever container holds it, is a direct child window of
// that window, placed at its position on the form. So the dialog manager's
// keyboard navigation (IsDialogMessage) and tools that find a control by id
// (GetDlgItem) see them all, and every notification reaches the form.
//
// The children are stacked in tab order, containers (group boxes, panels)
// below everything, so what a container holds is drawn over it. Sizes are
// scaled from 96 dots per inch to the screen's (the program is DPI aware).

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "event_loop_win32.h"
#include "forms.h"

namespace {

constexpr char kFormClass[] = "TForm";
constexpr int kComboListHeight = 240;  // the drop-down part of a list, below its edit

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), length + 1)));
  return text;
}

class FormPeer : public TControlPeer {
 public:
  explicit FormPeer(TCustomForm& form);
  ~FormPeer() override;
  void Changed(TChange what) override;

  HWND hwnd() const { return hwnd_; }
  int Scale(int logical) const { return MulDiv(logical, dpi_, 96); }
  HFONT Font() const { return font_; }
  // The usual face, `characterHeight` pixels high (at 96 dots per inch).
  HFONT MakeFont(int characterHeight) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  int Unscale(int device) const { return MulDiv(device, 96, dpi_); }
  void Resize();
  void StackInTabOrder();
  void FocusFirstControl();

  TCustomForm& form_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  LOGFONTA messageFont_{};
  HFONT font_ = nullptr;
  TWin32EventLoop* loop_ = nullptr;
  bool applying_ = false;  // our own resize: no report back to the form
  bool stacked_ = false;
};

class ControlPeer : public TControlPeer {
 public:
  ControlPeer(TControl& control, FormPeer& form);
  ~ControlPeer() override;
  void Changed(TChange what) override;
  // A WM_COMMAND notification of this control.
  void Command(WORD code);
  HWND hwnd() const { return hwnd_; }

 private:
  void Place();
  void SetTextQuietly(const std::string& text);
  void ApplyFont();
  void FillItems();
  void ShowPicture();
  void AppendLastLine();
  void ComboTyped();

  TControl& control_;
  FormPeer& form_;
  HWND hwnd_ = nullptr;
  HFONT ownFont_ = nullptr;
  std::map<std::string, HBITMAP> pictures_;
  std::string typed_;      // what the user typed into a list, without the completion
  bool updating_ = false;  // our own change: its notifications are not the user's
};

FormPeer* PeerOfForm(const TControl& control) {
  TCustomForm* form = control.ParentForm();
  return form == nullptr ? nullptr : static_cast<FormPeer*>(form->Peer());
}

// ---------------------------------------------------------------- form

FormPeer::FormPeer(TCustomForm& form) : form_(form) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  static const ATOM windowClass = [instance] {
    WNDCLASSEXA description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &FormPeer::WindowProc;
    description.hInstance = instance;
    description.hCursor = LoadCursor(nullptr, IDC_ARROW);
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    description.hIcon = LoadIconA(instance, "MAINICON");
    description.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    description.lpszClassName = kFormClass;
    return RegisterClassExA(&description);
  }();
  (void)windowClass;

  if (HDC screen = GetDC(nullptr)) {
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    messageFont_ = metrics.lfMessageFont;
    font_ = CreateFontIndirectA(&messageFont_);
  } else {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof messageFont_, &messageFont_);
    font_ = CreateFontIndirectA(&messageFont_);
  }

  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT outer{0, 0, Scale(form.Width()), Scale(form.Height())};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
  hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, kFormClass, form.Caption().c_str(), style, Scale(form.Left()),
                          Scale(form.Top()), outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                          instance, this);

  // Tab, arrows and the like move between the controls as in a dialog box.
  loop_ = dynamic_cast<TWin32EventLoop*>(TEventLoop::Current());
  if (loop_ != nullptr) {
    const HWND window = hwnd_;
    loop_->SetPreTranslate([window](MSG& message) { return IsDialogMessageA(window, &message) != FALSE; });
  }
}

FormPeer::~FormPeer() {
  if (loop_ != nullptr) loop_->SetPreTranslate({});
  if (hwnd_ != nullptr) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

HFONT FormPeer::MakeFont(int characterHeight) const {
  LOGFONTA font = messageFont_;
  font.lfHeight = -Scale(characterHeight);
  font.lfWidth = 0;
  return CreateFontIndirectA(&font);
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
  if (applying_) return;
  applying_ = true;
  RECT outer{0, 0, Scale(form_.Width()), Scale(form_.Height())};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = false;
}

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
  HWND previous = HWND_TOP;
  for (TControl* control : order) {
    const auto* peer = static_cast<const ControlPeer*>(control->Peer());
    if (peer == nullptr) continue;
    SetWindowPos(peer->hwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = peer->hwnd();
  }
}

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
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<FormPeer*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (peer != nullptr) {
    switch (message) {
      case WM_COMMAND:
        if (lParam != 0) {
          auto* control = reinterpret_cast<ControlPeer*>(GetWindowLongPtrA(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
          if (control != nullptr) control->Command(HIWORD(wParam));
        }
        return 0;
      case WM_SIZE:
        if (!peer->applying_ && wParam != SIZE_MINIMIZED) {
          peer->applying_ = true;
          peer->form_.UserResized(peer->Unscale(LOWORD(lParam)), peer->Unscale(HIWORD(lParam)));
          peer->applying_ = false;
        }
        return 0;
      case WM_CLOSE:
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

// ---------------------------------------------------------------- controls

ControlPeer::ControlPeer(TControl& control, FormPeer& form) : control_(control), form_(form) {
  const char* windowClass = "STATIC";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  if (dynamic_cast<TButton*>(&control)) {
    windowClass = "BUTTON";
    style |= BS_PUSHBUTTON;
  } else if (dynamic_cast<TCheckBox*>(&control)) {
    windowClass = "BUTTON";
    style |= BS_AUTOCHECKBOX;
  } else if (dynamic_cast<TGroupBox*>(&control)) {
    windowClass = "BUTTON";
    style |= BS_GROUPBOX;
  } else if (dynamic_cast<TEdit*>(&control)) {
    windowClass = "EDIT";
    style |= ES_AUTOHSCROLL;
    exStyle |= WS_EX_CLIENTEDGE;
  } else if (dynamic_cast<TMemo*>(&control)) {
    windowClass = "EDIT";
    style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
    exStyle |= WS_EX_CLIENTEDGE;
  } else if (dynamic_cast<TComboBox*>(&control)) {
    windowClass = "COMBOBOX";
    style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS | WS_VSCROLL;
  } else if (dynamic_cast<TImage*>(&control)) {
    style |= SS_BITMAP;
  } else if (dynamic_cast<TPanel*>(&control)) {
    style |= SS_ETCHEDFRAME;
  } else {
    style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  }
  if (control.TabStop()) style |= WS_TABSTOP;
  if (control.IsVisible()) style |= WS_VISIBLE;
  if (!control.Enabled()) style |= WS_DISABLED;

  const bool plainText = !dynamic_cast<TMemo*>(&control) && !dynamic_cast<TComboBox*>(&control);
  hwnd_ = CreateWindowExA(exStyle, windowClass, plainText ? control.Text().c_str() : "", style, 0, 0, 0, 0, form.hwnd(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.ControlId())), GetModuleHandleA(nullptr),
                          nullptr);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ApplyFont();
  Place();
  if (auto* edit = dynamic_cast<TEdit*>(&control)) {
    SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(edit->MaxLength()), 0);
  } else if (auto* memo = dynamic_cast<TMemo*>(&control)) {
    SendMessageA(hwnd_, EM_LIMITTEXT, 0, 0);
    SetTextQuietly(memo->Lines().Text());
  } else if (dynamic_cast<TComboBox*>(&control)) {
    FillItems();
  } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
    SendMessageA(hwnd_, BM_SETCHECK, check->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (dynamic_cast<TImage*>(&control)) {
    ShowPicture();
  }
}

ControlPeer::~ControlPeer() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (ownFont_ != nullptr) DeleteObject(ownFont_);
  for (const auto& [name, bitmap] : pictures_) DeleteObject(bitmap);
}

void ControlPeer::Changed(TChange what) {
  if (updating_) return;  // the window already shows what the user did
  switch (what) {
    case TChange::Bounds:
      Place();
      break;
    case TChange::Visible:
      ShowWindow(hwnd_, control_.IsVisible() ? SW_SHOWNA : SW_HIDE);
      break;
    case TChange::Enabled:
      EnableWindow(hwnd_, control_.Enabled());
      break;
    case TChange::Text:
      if (!dynamic_cast<TMemo*>(&control_)) SetTextQuietly(control_.Text());
      if (dynamic_cast<TLabel*>(&control_)) Place();
      break;
    case TChange::MaxLength:
      if (auto* edit = dynamic_cast<TEdit*>(&control_))
        SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(edit->MaxLength()), 0);
      break;
    case TChange::Items:
      FillItems();
      break;
    case TChange::ItemIndex:
      if (auto* combo = dynamic_cast<TComboBox*>(&control_)) {
        updating_ = true;
        SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
        updating_ = false;
      }
      break;
    case TChange::Checked:
      if (auto* check = dynamic_cast<TCheckBox*>(&control_))
        SendMessageA(hwnd_, BM_SETCHECK, check->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case TChange::Picture:
      ShowPicture();
      break;
    case TChange::LineAdded:
      AppendLastLine();
      break;
    case TChange::Font:
      ApplyFont();
      break;
  }
}

void ControlPeer::Place() {
  int width = form_.Scale(control_.Width());
  int height = form_.Scale(control_.Height());
  if (dynamic_cast<TComboBox*>(&control_)) height += form_.Scale(kComboListHeight);
  if (dynamic_cast<TLabel*>(&control_)) {
    // A label is as wide as its caption in the screen's font, which may be
    // wider than the one the window was laid out with.
    if (HDC dc = GetDC(hwnd_)) {
      const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
      SIZE extent{};
      if (GetTextExtentPoint32A(dc, control_.Text().c_str(), static_cast<int>(control_.Text().size()), &extent))
        width = std::max(width, static_cast<int>(extent.cx) + 2);
      SelectObject(dc, previous);
      ReleaseDC(hwnd_, dc);
    }
  }
  SetWindowPos(hwnd_, nullptr, form_.Scale(control_.FormLeft()), form_.Scale(control_.FormTop()), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlPeer::SetTextQuietly(const std::string& text) {
  // Setting the text a field already shows would only move its caret.
  if (WindowText(hwnd_) == text) return;
  updating_ = true;
  SetWindowTextA(hwnd_, text.c_str());
  updating_ = false;
}

void ControlPeer::ApplyFont() {
  if (ownFont_ != nullptr) DeleteObject(ownFont_);
  ownFont_ = control_.FontHeight() > 0 ? form_.MakeFont(control_.FontHeight()) : nullptr;
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(ownFont_ != nullptr ? ownFont_ : form_.Font()), TRUE);
}

void ControlPeer::FillItems() {
  auto* combo = dynamic_cast<TComboBox*>(&control_);
  if (combo == nullptr) return;
  updating_ = true;
  SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : combo->Items()) SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
  SetWindowTextA(hwnd_, combo->Text().c_str());
  updating_ = false;
}

void ControlPeer::ShowPicture() {
  auto* image = dynamic_cast<TImage*>(&control_);
  if (image == nullptr || image->PictureName().empty()) return;
  HBITMAP& bitmap = pictures_[image->PictureName()];
  if (bitmap == nullptr)
    bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), image->PictureName().c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap != nullptr) SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void ControlPeer::AppendLastLine() {
  auto* memo = dynamic_cast<TMemo*>(&control_);
  if (memo == nullptr || memo->Lines().Count() == 0) return;
  const auto& lines = memo->Lines();
  const std::string added = (lines.Count() > 1 ? "\r\n" : "") + lines[lines.Count() - 1];
  const int end = GetWindowTextLengthA(hwnd_);
  updating_ = true;
  SendMessageA(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageA(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
  SendMessageA(hwnd_, EM_SCROLLCARET, 0, 0);
  // Wine's edit control leaves stale lines on screen when a wrapped line
  // scrolls the text; one repaint of the log is cheap.
  InvalidateRect(hwnd_, nullptr, TRUE);
  updating_ = false;
}

void ControlPeer::Command(WORD code) {
  if (updating_) return;
  if (auto* button = dynamic_cast<TButton*>(&control_)) {
    if (code == BN_CLICKED) button->Click();
  } else if (auto* check = dynamic_cast<TCheckBox*>(&control_)) {
    if (code == BN_CLICKED) check->UserSetChecked(SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED);
  } else if (auto* edit = dynamic_cast<TEdit*>(&control_)) {
    if (code != EN_CHANGE) return;
    const std::string text = WindowText(hwnd_);
    updating_ = true;
    edit->UserSetText(text);
    updating_ = false;
    SetTextQuietly(edit->Text());
  } else if (auto* memo = dynamic_cast<TMemo*>(&control_)) {
    if (code == EN_CHANGE) memo->UserSetText(WindowText(hwnd_));
  } else if (auto* combo = dynamic_cast<TComboBox*>(&control_)) {
    if (code == CBN_SELCHANGE) {
      const int index = static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
      updating_ = true;
      combo->UserSelected(index);
      updating_ = false;
      typed_ = combo->Text();
    } else if (code == CBN_EDITCHANGE) {
      ComboTyped();
    }
  }
}

void ControlPeer::ComboTyped() {
  auto& combo = static_cast<TComboBox&>(control_);
  const std::string text = WindowText(hwnd_);
  DWORD start = 0, end = 0;
  SendMessageA(hwnd_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Completed only when a character was added at the end, not on deleting.
  const bool grew = text.size() > typed_.size() && end == text.size();
  typed_ = text;
  updating_ = true;
  const std::size_t typedLength = combo.UserTyped(text, grew);
  updating_ = false;
  if (combo.Text() == text) return;
  updating_ = true;
  SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo.ItemIndex()), 0);
  SetWindowTextA(hwnd_, combo.Text().c_str());
  SendMessageA(hwnd_, CB_SETEDITSEL, 0, MAKELPARAM(typedLength, -1));
  updating_ = false;
}

}  // namespace

std::unique_ptr<TControlPeer> CreatePlatformPeer(TControl& control) {
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) return std::make_unique<FormPeer>(*form);
  FormPeer* form = PeerOfForm(control);
  if (form == nullptr) return nullptr;
  return std::make_unique<ControlPeer>(control, *form);
}

void PlatformMessageBox(TCustomForm* owner, const std::string& text, const std::string& caption) {
  const auto* peer = owner == nullptr ? nullptr : static_cast<const FormPeer*>(owner->Peer());
  MessageBoxA(peer != nullptr ? peer->hwnd() : nullptr, text.c_str(), caption.c_str(), MB_OK);
}
