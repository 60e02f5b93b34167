#pragma once
// The settings dialog's logic (dialog 1): it fills the controls from a copy
// of the program's settings, keeps their enabled states in step with the
// chosen interface and save mode, checks the fields as the user leaves them,
// and on OK takes the fields into the copy, checks the output path, writes
// the settings file and hands the copy back to the program. Cancel leaves the
// program's settings as they were. It sees the dialog only through
// DialogControls.

#include "dialog_controls.h"
#include "program_context.h"

// The dialog's results.
constexpr int kSettingsConfirmed = 1;
constexpr int kSettingsCancelled = 2;

namespace settings_dialog {
// Labels
constexpr int kDirectoryLabel = 201;
constexpr int kFileNameLabel = 202;
constexpr int kComPortLabel = 203;
constexpr int kComPortRange = 204;
constexpr int kBaudRateLabel = 205;
constexpr int kPollingTimeLabel = 206;
constexpr int kPollingTimeRange = 207;
constexpr int kCharDelayLabel = 208;
constexpr int kCharDelayRange = 209;
// Edit fields
constexpr int kDirectoryField = 301;
constexpr int kFileNameField = 302;
constexpr int kComPortField = 303;
constexpr int kPollingTimeField = 304;
constexpr int kCharDelayField = 305;
// Buttons
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kBrowseButton = 401;
constexpr int kModemConfigButton = 402;
// Drop-down lists
constexpr int kInterfaceList = 501;
constexpr int kBaudRateList = 502;
constexpr int kSaveModeList = 503;
// Check boxes
constexpr int kAddReturnBox = 601;
constexpr int kAddLineFeedBox = 602;
constexpr int kShowErrorsBox = 603;
constexpr int kViewDataBox = 604;
constexpr int kAlwaysShowDialogBox = 605;
constexpr int kKeepOnlineBox = 606;
// Spin buttons on 303, 304 and 305
constexpr int kComPortSpin = 901;
constexpr int kPollingTimeSpin = 902;
constexpr int kCharDelaySpin = 903;
}  // namespace settings_dialog

// What the user did to a control, as the dialog procedure hands it on.
enum class ControlEvent {
  Clicked,           // button or check box (also Cancel and the close box as button 2)
  SelectionChanged,  // a new item chosen in a drop-down list
  TextChanged,       // an edit field's text changed (by typing or by the program)
  FocusLost,         // an edit field lost the keyboard focus
};

// Enables the controls that the chosen interface and save mode, and the
// keep-online box, make meaningful.
void UpdateSettingsControls(DialogControls& controls, const CollectorSettings& s);

class SettingsDialog {
 public:
  SettingsDialog(DialogControls& controls, ProgramContext& context) : controls_(controls), context_(context) {}

  // Takes a copy of the program's settings and fills the controls from it
  // (the dialog is not shown yet).
  void Open();
  // The settings as the dialog holds them: the program's once OK succeeds.
  const CollectorSettings& Edited() const { return edited_; }
  void OnControl(int id, ControlEvent event);
  // The focus given back to a field that failed its check has arrived.
  void OnFocusReturned() { fieldCheckHeld_ = false; }

 private:
  void TakeListSelection(int id);
  void TakeLists(bool saveMode, bool interfaceType, bool baudRate);
  void ToggleCheckBox(int id);
  void CheckLeftField(int id);
  void ClampNumberField(int id, int highest);
  void ClampCharDelayField();
  void Confirm();
  void Browse();
  void ConfigureModemLine();
  // Reports `code` over the dialog and sends the focus back to field `id`.
  void RejectField(int id, int code);

  DialogControls& controls_;
  ProgramContext& context_;
  CollectorSettings edited_;
  // While the folder browser or Save As dialog of the Browse button is open:
  // OK is ignored meanwhile.
  bool browsing_ = false;
  // From a failed field check until its focus return has arrived: the other
  // fields lose the focus meanwhile (to the message box, to the returning
  // focus) and are not checked, so two bad fields cannot pass the focus and
  // the message back and forth.
  bool fieldCheckHeld_ = false;
};

// Shows the settings dialog modally, without owner, with `icon` (an HICON,
// or none) as its big icon, on the settings of `context`: 1 confirmed, 2
// cancelled. Win32 only.
int RunSettingsDialog(void* icon, ProgramContext& context);
