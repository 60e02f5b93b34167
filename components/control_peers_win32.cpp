// The peers of the controls, one per kind: what every kind shares, then
// each kind's window, the state of its own it shows and what the user does
// with it.

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "controls.h"
#include "picture_change.h"
#include "widget_set_win32.h"

namespace {

constexpr int kComboListHeight = 240;  // the drop-down part of a list, below its edit

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), length + 1)));
  return text;
}

}  // namespace

// ---------------------------------------------------------------- every kind

ControlPeer::ControlPeer(TControl& control, FormPeer& form, WindowKind kind)
    : control_(control), form_(form), kind_(kind) {}

ControlPeer::~ControlPeer() { DestroyControlWindow(); }

void ControlPeer::Open() {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind_.style;
  if (control_.TabStop()) style |= WS_TABSTOP;
  if (control_.IsVisible()) style |= WS_VISIBLE;
  if (!control_.Enabled()) style |= WS_DISABLED;
  hwnd_ = CreateWindowExA(kind_.exStyle, kind_.windowClass, kind_.withText ? control_.Text().c_str() : "", style, 0, 0,
                          0, 0, form_.hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_.ControlId())),
                          GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ApplyFont();
  Place();
  ShowState();
}

void ControlPeer::DestroyControlWindow() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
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
    case TChange::Font:
      ApplyFont();
      break;
    default:
      Update(what);
      break;
  }
}

void ControlPeer::Update(TChange what) {
  if (what == TChange::Text) SetTextQuietly(control_.Text());
}

void ControlPeer::Command(WORD code) {
  if (updating_) return;
  UserCommand(code);
}

void ControlPeer::Place() {
  int width = form_.Scale(control_.Width());
  int height = form_.Scale(control_.Height());
  AdjustSize(width, height);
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
  ownFont_ = control_.FontHeight() > 0 ? form_.MakeFont(control_.FontHeight()) : GdiFont();
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(ownFont_.valid() ? ownFont_.get() : form_.Font()), TRUE);
}

namespace {

// ---------------------------------------------------------------- kinds

const ControlPeer::WindowKind kGroupBox{"BUTTON", BS_GROUPBOX};
const ControlPeer::WindowKind kPanel{"STATIC", SS_ETCHEDFRAME};
const ControlPeer::WindowKind kStaticText{"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX};

// Group boxes, panels, and any control of no kind below (a static text):
// nothing of their own beyond what every kind shows.
class PlainPeer final : public ControlPeer {
 public:
  PlainPeer(TControl& control, FormPeer& form, WindowKind kind) : ControlPeer(control, form, kind) {}
};

// A label is as wide as its caption in the screen's font, which may be
// wider than the one the window was laid out with.
class LabelPeer final : public ControlPeer {
 public:
  LabelPeer(TLabel& label, FormPeer& form) : ControlPeer(label, form, kStaticText) {}

 protected:
  void Update(TChange what) override {
    ControlPeer::Update(what);
    if (what == TChange::Text) Place();
  }

  void AdjustSize(int& width, int& /*height*/) override {
    const WindowDC dc{GetDC(hwnd_)};
    if (!dc.valid()) return;
    const HGDIOBJ previous = SelectObject(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    if (GetTextExtentPoint32A(dc.get(), control_.Text().c_str(), static_cast<int>(control_.Text().size()), &extent))
      width = std::max(width, static_cast<int>(extent.cx) + 2);
    SelectObject(dc.get(), previous);
  }
};

class ButtonPeer final : public ControlPeer {
 public:
  ButtonPeer(TButton& button, FormPeer& form) : ControlPeer(button, form, {"BUTTON", BS_PUSHBUTTON}), button_(button) {}

 protected:
  void UserCommand(WORD code) override {
    if (code == BN_CLICKED) button_.Click();
  }

 private:
  TButton& button_;
};

class CheckBoxPeer final : public ControlPeer {
 public:
  CheckBoxPeer(TCheckBox& check, FormPeer& form)
      : ControlPeer(check, form, {"BUTTON", BS_AUTOCHECKBOX}), check_(check) {}

 protected:
  void ShowState() override { ShowChecked(); }

  void Update(TChange what) override {
    ControlPeer::Update(what);
    if (what == TChange::Checked) ShowChecked();
  }

  void UserCommand(WORD code) override {
    if (code == BN_CLICKED) check_.UserSetChecked(SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

 private:
  void ShowChecked() { SendMessageA(hwnd_, BM_SETCHECK, check_.Checked() ? BST_CHECKED : BST_UNCHECKED, 0); }

  TCheckBox& check_;
};

class EditPeer final : public ControlPeer {
 public:
  EditPeer(TEdit& edit, FormPeer& form)
      : ControlPeer(edit, form, {"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE}), edit_(edit) {}

 protected:
  void ShowState() override { ShowMaxLength(); }

  void Update(TChange what) override {
    ControlPeer::Update(what);
    if (what == TChange::MaxLength) ShowMaxLength();
  }

  void UserCommand(WORD code) override {
    if (code != EN_CHANGE) return;
    const std::string text = WindowText(hwnd_);
    updating_ = true;
    edit_.UserSetText(text);
    updating_ = false;
    SetTextQuietly(edit_.Text());
  }

 private:
  void ShowMaxLength() { SendMessageA(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(edit_.MaxLength()), 0); }

  TEdit& edit_;
};

// The program appends lines; the user may edit the whole text.
class MemoPeer final : public ControlPeer {
 public:
  MemoPeer(TMemo& memo, FormPeer& form)
      : ControlPeer(memo, form,
                    {"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, WS_EX_CLIENTEDGE, false}),
        memo_(memo) {}

 protected:
  void ShowState() override {
    SendMessageA(hwnd_, EM_LIMITTEXT, 0, 0);
    SetTextQuietly(memo_.Lines().Text());
  }

  // Its text is its lines, shown as they are added.
  void Update(TChange what) override {
    if (what == TChange::LineAdded) AppendLastLine();
  }

  void UserCommand(WORD code) override {
    if (code == EN_CHANGE) memo_.UserSetText(WindowText(hwnd_));
  }

 private:
  void AppendLastLine() {
    const auto& lines = memo_.Lines();
    if (lines.Count() == 0) return;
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

  TMemo& memo_;
};

// An editable drop-down list; what the user types is completed by the
// control's rule, the completion selected so that typing on replaces it.
class ComboBoxPeer final : public ControlPeer {
 public:
  ComboBoxPeer(TComboBox& combo, FormPeer& form)
      : ControlPeer(combo, form,
                    {"COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS | WS_VSCROLL, 0, false}),
        combo_(combo) {}

 protected:
  void ShowState() override { FillItems(); }

  void Update(TChange what) override {
    ControlPeer::Update(what);
    if (what == TChange::Items) {
      FillItems();
    } else if (what == TChange::ItemIndex) {
      updating_ = true;
      SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
      updating_ = false;
    }
  }

  void AdjustSize(int& /*width*/, int& height) override { height += form_.Scale(kComboListHeight); }

  void UserCommand(WORD code) override {
    if (code == CBN_SELCHANGE) {
      const int index = static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0));
      updating_ = true;
      combo_.UserSelected(index);
      updating_ = false;
      typed_ = combo_.Text();
    } else if (code == CBN_EDITCHANGE) {
      Typed();
    }
  }

 private:
  void FillItems() {
    updating_ = true;
    SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : combo_.Items())
      SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
    SetWindowTextA(hwnd_, combo_.Text().c_str());
    updating_ = false;
  }

  void Typed() {
    const std::string text = WindowText(hwnd_);
    DWORD start = 0, end = 0;
    SendMessageA(hwnd_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Completed only when a character was added at the end, not on deleting.
    const bool grew = text.size() > typed_.size() && end == text.size();
    typed_ = text;
    updating_ = true;
    const std::size_t typedLength = combo_.UserTyped(text, grew);
    updating_ = false;
    if (combo_.Text() == text) return;
    updating_ = true;
    SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
    SetWindowTextA(hwnd_, combo_.Text().c_str());
    SendMessageA(hwnd_, CB_SETEDITSEL, 0, MAKELPARAM(typedLength, -1));
    updating_ = false;
  }

  TComboBox& combo_;
  std::string typed_;  // what the user typed, without the completion
};

// Shows a bitmap of the program's resources; each picture is loaded once and
// kept while the control lives, so an animation costs no loading. The static
// control repaints the whole picture at once when it is given a new one; a
// frame of an animation mostly looks like the one before, so the new picture
// is handed over while the control does not draw, and only the part that
// differs (worked out once per pair of pictures) is repainted. A picture that
// looks like the one shown repaints nothing.
class ImagePeer final : public ControlPeer {
 public:
  ImagePeer(TImage& image, FormPeer& form)
      : ControlPeer(image, form, {"STATIC", SS_BITMAP}), image_(image), memory_(CreateCompatibleDC(nullptr)) {}
  ~ImagePeer() override { DestroyControlWindow(); }

 protected:
  void ShowState() override { ShowPicture(); }

  void Update(TChange what) override {
    ControlPeer::Update(what);
    if (what == TChange::Picture) ShowPicture();
  }

 private:
  void ShowPicture() {
    if (image_.PictureName().empty()) return;
    GdiBitmap& bitmap = pictures_[image_.PictureName()];
    if (!bitmap.valid())
      bitmap.reset(static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), image_.PictureName().c_str(),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap.valid()) return;
    const HBITMAP next = bitmap.get();
    const HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageA(hwnd_, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (next == shown) return;
    if (shown == nullptr || !IsWindowVisible(hwnd_)) {
      SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next));
      return;
    }
    // Turning drawing off drops what was waiting to be painted: it is asked
    // for again afterwards.
    RECT pending{};
    const bool waiting = GetUpdateRect(hwnd_, &pending, FALSE) != FALSE;
    SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageA(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next));
    SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    if (waiting) InvalidateRect(hwnd_, &pending, TRUE);
    const PixelArea changed = Changed(shown, next);
    if (changed.Empty()) return;
    const RECT area{changed.left, changed.top, changed.right, changed.bottom};
    InvalidateRect(hwnd_, &area, FALSE);
  }

  // What differs between two of our pictures, worked out the first time.
  PixelArea Changed(HBITMAP before, HBITMAP after) {
    const auto key = std::make_pair(before, after);
    const auto known = changes_.find(key);
    if (known != changes_.end()) return known->second;
    return changes_[key] = ChangedArea(Pixels(before), Pixels(after));
  }

  PixelPicture Pixels(HBITMAP bitmap) {
    DIBSECTION dib{};
    if (GetObjectA(bitmap, sizeof dib, &dib) != sizeof dib) return {};  // not a DIB: compared as unlike
    PixelPicture p{static_cast<const std::uint8_t*>(dib.dsBm.bmBits),
                   dib.dsBm.bmWidth,
                   dib.dsBm.bmHeight,
                   dib.dsBm.bmWidthBytes,
                   dib.dsBm.bmBitsPixel,
                   dib.dsBmih.biHeight > 0,
                   {}};
    if (p.bitsPerPixel <= 8 && memory_.valid()) {
      RGBQUAD colours[256];
      const HGDIOBJ previous = SelectObject(memory_.get(), bitmap);
      const UINT count = GetDIBColorTable(memory_.get(), 0, 256, colours);
      SelectObject(memory_.get(), previous);
      for (UINT i = 0; i < count; ++i)
        p.palette.push_back(static_cast<std::uint32_t>(RGB(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue)));
    }
    return p;
  }

  TImage& image_;
  std::map<std::string, GdiBitmap> pictures_;
  std::map<std::pair<HBITMAP, HBITMAP>, PixelArea> changes_;
  MemoryDC memory_;  // reads the pictures' colours
};

// The peer of the control's kind, its window not made yet.
std::unique_ptr<ControlPeer> PeerOfKind(TControl& control, FormPeer& form) {
  if (auto* button = dynamic_cast<TButton*>(&control)) return std::make_unique<ButtonPeer>(*button, form);
  if (auto* check = dynamic_cast<TCheckBox*>(&control)) return std::make_unique<CheckBoxPeer>(*check, form);
  if (dynamic_cast<TGroupBox*>(&control)) return std::make_unique<PlainPeer>(control, form, kGroupBox);
  if (auto* edit = dynamic_cast<TEdit*>(&control)) return std::make_unique<EditPeer>(*edit, form);
  if (auto* memo = dynamic_cast<TMemo*>(&control)) return std::make_unique<MemoPeer>(*memo, form);
  if (auto* combo = dynamic_cast<TComboBox*>(&control)) return std::make_unique<ComboBoxPeer>(*combo, form);
  if (auto* image = dynamic_cast<TImage*>(&control)) return std::make_unique<ImagePeer>(*image, form);
  if (dynamic_cast<TPanel*>(&control)) return std::make_unique<PlainPeer>(control, form, kPanel);
  if (auto* label = dynamic_cast<TLabel*>(&control)) return std::make_unique<LabelPeer>(*label, form);
  return std::make_unique<PlainPeer>(control, form, kStaticText);
}

}  // namespace

std::unique_ptr<ControlPeer> MakeControlPeer(TControl& control, FormPeer& form) {
  std::unique_ptr<ControlPeer> peer = PeerOfKind(control, form);
  peer->Open();
  return peer;
}
