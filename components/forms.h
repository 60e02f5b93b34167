#pragma once
// Forms and the application object. A form is a window of the program: its
// Left and Top are its place on the screen, its Width and Height the size of
// its client area. The application holds the program's command line, the
// event loop of its user-interface thread and its main form: it shows that
// form when the loop starts, and ends the loop when the main form closes.

#include <functional>
#include <string>
#include <vector>

#include "control.h"
#include "event_loop.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject* /*Sender*/, TCloseAction& /*CloseAction*/>;

class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // The control that has the keyboard focus when the window is shown.
  TControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TControl* control) { activeControl_ = control; }

  const TCloseEvent& OnClose() const { return onClose_; }
  void SetOnClose(TCloseEvent handler) { onClose_ = std::move(handler); }

  // Shows the window, making its platform window first.
  void Show();
  // Raises OnClose with caHide proposed; unless the handler answers caNone
  // the window is hidden, and closing the main form ends the application. A
  // window closes once each time it is shown: Close on a closed window does
  // nothing, so a late event cannot close it a second time.
  void Close();
  bool Closed() const { return closed_; }

  // The user asked to close the window, or resized it (client area).
  void UserClose() { Close(); }
  void UserResized(int clientWidth, int clientHeight);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TControl* activeControl_ = nullptr;
  TCloseEvent onClose_;
  bool closed_ = false;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

class TApplication : public TComponent {
 public:
  using TMessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;

  // `params` are the program's arguments, without the program itself.
  TApplication(TEventLoop& loop, std::string exeName, std::vector<std::string> params);
  ~TApplication() override;

  // The application made last on this thread and not yet destroyed, or null.
  static TApplication* Current();

  // The executable's full path.
  const std::string& ExeName() const { return exeName_; }
  int ParamCount() const { return static_cast<int>(params_.size()); }
  // Argument `index` from 1; 0 gives ExeName; past the last, an empty text.
  std::string ParamStr(int index) const;

  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool value) { showMainForm_ = value; }
  // The first form made while this application exists.
  TCustomForm* MainForm() const { return mainForm_; }

  // Shows the main form when ShowMainForm is set, then runs the event loop
  // until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // A modal message box with a single OK button; returns once it is
  // dismissed. Tests replace the platform's box with their handler.
  void MessageBox(const std::string& text, const std::string& caption);
  void SetMessageBoxHandler(TMessageBoxHandler handler) { messageBoxHandler_ = std::move(handler); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TCustomForm;
  TEventLoop& loop_;
  std::string exeName_;
  std::vector<std::string> params_;
  bool showMainForm_ = true;
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  TMessageBoxHandler messageBoxHandler_;
  TApplication* previous_ = nullptr;
};

// The platform's message box, owned by `owner`'s window when it has one.
void PlatformMessageBox(TCustomForm* owner, const std::string& text, const std::string& caption);
