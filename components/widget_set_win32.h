#pragma once
// The Win32 peers of forms and controls (private to the Win32 face of the
// widget set). A form is a top-level window; every control of it, whatever
// container holds it, is a direct child window of that window, placed at its
// position on the form. So the dialog manager's keyboard navigation
// (IsDialogMessage) and tools that find a control by id (GetDlgItem) see them
// all, and every notification reaches the form, which hands it to the peer of
// the control it came from.
//
// Each kind of control has a peer class of its own, chosen once when the
// control's window is made. Sizes are scaled from 96 dots per inch to the
// screen's (the program is DPI aware).

#include <windows.h>

#include <memory>
#include <string>

#include "control.h"
#include "win32_handle.h"

class TCustomForm;
class TWin32EventLoop;

class FormPeer : public TControlPeer {
 public:
  explicit FormPeer(TCustomForm& form);
  ~FormPeer() override;
  void Changed(TChange what) override;

  HWND hwnd() const { return hwnd_; }
  int Scale(int logical) const { return MulDiv(logical, dpi_, 96); }
  HFONT Font() const { return font_.get(); }
  // The usual face, `characterHeight` pixels high (at 96 dots per inch).
  GdiFont MakeFont(int characterHeight) const;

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
  GdiFont font_;
  TWin32EventLoop* loop_ = nullptr;
  bool applying_ = false;  // our own resize: no report back to the form
  bool stacked_ = false;
};

// The peer of one control: a child window of its form's window. This part
// keeps what every kind shares (place, visibility, enabled state, font, the
// text of most kinds); the peer of each kind adds the window it makes, the
// state of its own it shows and what the user does with it.
class ControlPeer : public TControlPeer {
 public:
  ~ControlPeer() override;
  // Makes the window and shows the control's state in it; once, right after
  // the peer is made.
  void Open();
  void Changed(TChange what) final;
  // A WM_COMMAND notification of this control.
  void Command(WORD code);
  HWND hwnd() const { return hwnd_; }

  // The window a kind of control makes: its class and styles beyond the
  // child-window ones, and whether it is made with the control's text.
  struct WindowKind {
    const char* windowClass;
    DWORD style;
    DWORD exStyle = 0;
    bool withText = true;
  };

 protected:
  ControlPeer(TControl& control, FormPeer& form, WindowKind kind);

  // The kind's own state, shown once the window is made and placed.
  virtual void ShowState() {}
  // A change of anything but the bounds, visibility, enabled state or font;
  // the text is shown as it is unless the kind says otherwise.
  virtual void Update(TChange what);
  // A notification of the user's action, not caused by our own change.
  virtual void UserCommand(WORD /*code*/) {}
  // The window's size on screen, from the control's scaled size.
  virtual void AdjustSize(int& /*width*/, int& /*height*/) {}

  void Place();
  void SetTextQuietly(const std::string& text);
  // Destroys the window. A kind that holds what the window shows (pictures)
  // calls it in its own destructor, so that the window goes first.
  void DestroyControlWindow();

  TControl& control_;
  FormPeer& form_;
  HWND hwnd_ = nullptr;
  bool updating_ = false;  // our own change: its notifications are not the user's

 private:
  void ApplyFont();

  WindowKind kind_;
  GdiFont ownFont_;
};

// The peer of `control`'s kind, its window made.
std::unique_ptr<ControlPeer> MakeControlPeer(TControl& control, FormPeer& form);
