/*
 * Runs the life of forms and of the application around them. The first form made under an
 * application becomes its main form; Run shows it and enters the event loop, and closing it ends
 * the loop. The current application is kept per thread, and removal notifications clear pointers
 * to components that go away.
 */
#include "forms.h"

namespace {
thread_local TApplication* currentApplication = nullptr;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);
  if (TApplication* application = TApplication::Current(); application != nullptr && application->mainForm_ == nullptr) {
    application->mainForm_ = this;
    application->FreeNotification(this);
  }
}

// The peers refer to this form, so they are destroyed while its own members still exist.
TCustomForm::~TCustomForm() { DestroyPeers(); }

void TCustomForm::Show() {
  closed_ = false;
  CreatePeers();
  SetVisible(true);
}

void TCustomForm::Close() {
  if (closed_) return;
  closed_ = true;  // a handler that closes again changes nothing
  TCloseAction action = TCloseAction::caHide;
  onClose_(this, action);
  if (action == TCloseAction::caNone) {
    closed_ = false;
    return;
  }
  TApplication* application = TApplication::Current();
  // Terminate comes before SetVisible, because the form's peer looks at Terminated to decide
  // whether the closing window is hidden.
  if (application != nullptr && application->MainForm() == this) application->Terminate();
  SetVisible(false);
}

void TCustomForm::UserResized(int clientWidth, int clientHeight) { SetBounds(Left(), Top(), clientWidth, clientHeight); }

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == activeControl_) activeControl_ = nullptr;
}

TApplication::TApplication(TEventLoop& loop, std::string exeName, std::vector<std::string> params)
    : TComponent(nullptr),
      loop_(loop),
      exeName_(std::move(exeName)),
      params_(std::move(params)),
      previous_(currentApplication) {
  currentApplication = this;
}

TApplication::~TApplication() {
  // The owned components go first, while Current still gives this application and its members are
  // alive.
  DestroyComponents();
  if (currentApplication == this) currentApplication = previous_;
}

TApplication* TApplication::Current() { return currentApplication; }

std::string TApplication::ParamStr(int index) const {
  if (index == 0) return exeName_;
  if (index < 0 || index > ParamCount()) return {};
  return params_[static_cast<std::size_t>(index - 1)];
}

void TApplication::Run() {
  if (showMainForm_ && mainForm_ != nullptr) mainForm_->Show();
  // Showing the main form may already have led to Terminate; the loop is then not entered.
  if (!terminated_) loop_.Run();
}

void TApplication::Terminate() {
  terminated_ = true;
  loop_.Quit();
}

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
  if (messageBoxHandler_)
    messageBoxHandler_(text, caption);
  else
    PlatformMessageBox(mainForm_, text, caption);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == mainForm_) mainForm_ = nullptr;
}
