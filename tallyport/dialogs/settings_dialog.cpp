#include "settings_dialog.h"

#include "error_report.h"
#include "errors.h"
#include "folder_browser.h"
#include "modem_config.h"
#include "output.h"
#include "output_path.h"
#include "program_title.h"
#include "settings.h"

using namespace settings_dialog;

namespace {

// Texts of the rate list, in the order of their values; the other lists'
// come with the settings.
const std::vector<std::string> kBaudRateTexts = {"115200 bps", "57600 bps", "38400 bps", "19200 bps", "9600 bps"};

constexpr int kPathFieldLimit = 255;
constexpr int kNumberFieldLimit = 3;
constexpr int kComPortHighest = 255;
constexpr int kPollingTimeHighest = 999;
constexpr int kCharDelayHighest = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An unsigned decimal number: one digit or more and nothing else.
bool IsUnsignedNumber(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The value of an unsigned number, saturated far above any field's range;
// 0 when the text is not one (as the system reads a number field).
std::int64_t ReadUnsigned(const std::string& text) {
  if (!IsUnsignedNumber(text)) return 0;
  std::int64_t value = 0;
  for (const char c : text) value = value < 100000000 ? value * 10 + (c - '0') : value;
  return value;
}

// What field 303 or 304 shows instead of `text`; empty when it stays.
std::string CorrectedNumberText(const std::string& text, std::int64_t highest) {
  if (!IsUnsignedNumber(text)) return {};
  const std::int64_t value = ReadUnsigned(text);
  if (value < 1) return "1";
  if (value > highest) return std::to_string(highest);
  if (text.size() >= 2 && text[0] == '0') return std::to_string(value);
  return {};
}

// What field 305 shows instead of `text`; empty when it stays.
std::string CorrectedCharDelayText(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (!IsUnsignedNumber(digits) || (negative && ReadUnsigned(digits) > 0)) return "0";
  if (ReadUnsigned(digits) > kCharDelayHighest) return std::to_string(kCharDelayHighest);
  return {};
}

// The directory as the Browse button and OK take it from field 301.
std::string DirectoryFieldText(DialogControls& controls, const std::string& programDirectory) {
  const std::string text = controls.Text(kDirectoryField);
  return text.empty() ? programDirectory : NormalizeDirectoryText(text);
}

bool IsCheckBox(int id) { return id >= kAddReturnBox && id <= kKeepOnlineBox; }

}  // namespace

void UpdateSettingsControls(DialogControls& controls, const CollectorSettings& s) {
  const SaveMode mode = s.saveMode;
  const bool tapi = s.interfaceType == InterfaceType::ModemTapi;
  const bool keyboard = mode == SaveMode::KeyboardEmulation;
  for (const int id : {kComPortLabel, kComPortField, kComPortRange, kBaudRateList, kBaudRateLabel})
    controls.Enable(id, !tapi);
  controls.Enable(kModemConfigButton, tapi);
  for (const int id : {kDirectoryLabel, kDirectoryField, kBrowseButton, kAddLineFeedBox})
    controls.Enable(id, !keyboard);
  for (const int id : {kFileNameLabel, kFileNameField})
    controls.Enable(id, !keyboard && mode != SaveMode::AutoFileName);
  for (const int id : {kCharDelayLabel, kCharDelayField, kCharDelaySpin, kCharDelayRange})
    controls.Enable(id, keyboard);
  for (const int id : {kKeepOnlineBox, kPollingTimeLabel, kPollingTimeField, kPollingTimeRange})
    controls.Enable(id, mode != SaveMode::Append);
  controls.Enable(kViewDataBox, (mode == SaveMode::Overwrite || mode == SaveMode::Append) && !s.keepOnline);
}

void SettingsDialog::Open() {
  edited_ = context_.settings;
  const CollectorSettings& s = edited_;
  controls_.SetTitleAndIcon(kProgramTitle);
  controls_.LimitText(kDirectoryField, kPathFieldLimit);
  controls_.LimitText(kFileNameField, kPathFieldLimit);
  controls_.SetItems(kSaveModeList, SaveModeNames());
  controls_.Select(kSaveModeList, static_cast<int>(s.saveMode));
  controls_.SetItems(kInterfaceList, InterfaceNames());
  controls_.Select(kInterfaceList, static_cast<int>(s.interfaceType));
  controls_.SetSpinRange(kComPortSpin, 1, kComPortHighest);
  controls_.LimitText(kComPortField, kNumberFieldLimit);
  controls_.SetText(kComPortField, std::to_string(s.comPort));
  controls_.SetItems(kBaudRateList, kBaudRateTexts);
  controls_.Select(kBaudRateList, s.baudIndex);
  controls_.SetCheck(kAddReturnBox, s.addReturn);
  controls_.SetCheck(kAddLineFeedBox, s.addLineFeed);
  controls_.SetCheck(kShowErrorsBox, s.showErrors);
  controls_.SetCheck(kViewDataBox, s.viewData && !s.keepOnline);
  controls_.SetCheck(kAlwaysShowDialogBox, s.alwaysShowDialog);
  controls_.SetCheck(kKeepOnlineBox, s.keepOnline);
  controls_.SetSpinRange(kPollingTimeSpin, 1, kPollingTimeHighest);
  controls_.LimitText(kPollingTimeField, kNumberFieldLimit);
  controls_.SetSpinRange(kCharDelaySpin, 0, kCharDelayHighest);
  controls_.LimitText(kCharDelayField, kNumberFieldLimit);
  controls_.SetText(kCharDelayField, std::to_string(s.charDelay));
  if (s.saveMode != SaveMode::KeyboardEmulation) {
    controls_.SetText(kDirectoryField, s.directory);
    if (s.saveMode != SaveMode::AutoFileName) controls_.SetText(kFileNameField, s.fileName);
  }
  controls_.SetText(kPollingTimeField, std::to_string(s.pollingTime));
  UpdateSettingsControls(controls_, edited_);
}

void SettingsDialog::OnControl(int id, ControlEvent event) {
  switch (event) {
    case ControlEvent::SelectionChanged:
      if (id == kSaveModeList || id == kInterfaceList) TakeListSelection(id);
      break;
    case ControlEvent::FocusLost:
      CheckLeftField(id);
      break;
    case ControlEvent::TextChanged:
      if (id == kComPortField) ClampNumberField(id, kComPortHighest);
      if (id == kPollingTimeField) ClampNumberField(id, kPollingTimeHighest);
      if (id == kCharDelayField) ClampCharDelayField();
      break;
    case ControlEvent::Clicked:
      if (IsCheckBox(id)) ToggleCheckBox(id);
      if (id == kOkButton) Confirm();
      if (id == kCancelButton) controls_.End(kSettingsCancelled);
      if (id == kBrowseButton) Browse();
      if (id == kModemConfigButton) ConfigureModemLine();
      break;
  }
}

void SettingsDialog::TakeListSelection(int id) {
  TakeLists(id == kSaveModeList, id == kInterfaceList, false);
  UpdateSettingsControls(controls_, edited_);
}

// The record takes the chosen items of the lists asked for; a list without
// a selection leaves its field as it is.
void SettingsDialog::TakeLists(bool saveMode, bool interfaceType, bool baudRate) {
  const auto chosen = [this](int id, std::size_t count) {
    const int index = controls_.Selection(id);
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
  };
  int index;
  if (saveMode && (index = chosen(kSaveModeList, SaveModeNames().size())) >= 0)
    edited_.saveMode = static_cast<SaveMode>(index);
  if (interfaceType && (index = chosen(kInterfaceList, InterfaceNames().size())) >= 0)
    edited_.interfaceType = static_cast<InterfaceType>(index);
  if (baudRate && (index = chosen(kBaudRateList, kBaudRateTexts.size())) >= 0)
    edited_.baudIndex = static_cast<std::uint8_t>(index);
}

void SettingsDialog::ToggleCheckBox(int id) {
  const bool checked = !controls_.IsChecked(id);
  controls_.SetCheck(id, checked);
  if (id == kKeepOnlineBox) {
    edited_.keepOnline = checked;
    UpdateSettingsControls(controls_, edited_);
  }
}

void SettingsDialog::RejectField(int id, int code) {
  fieldCheckHeld_ = true;
  ReportError(controls_.Handle(), code, ErrorReportingOf(edited_));
  controls_.PostFocus(id);
}

void SettingsDialog::CheckLeftField(int id) {
  // A field is left when the focus goes to another control of the dialog.
  // Not when it goes elsewhere (a message box of ours, another program): the
  // user may come back to the field. Not for Cancel either: what the field
  // holds is dropped anyway, and a message would keep the dialog open.
  const int focusTo = controls_.FocusedControl();
  if (fieldCheckHeld_ || focusTo == 0 || focusTo == kCancelButton) return;
  const std::string text = controls_.Text(id);
  if (id == kDirectoryField && text.find_first_of("\"/*?<>|") != std::string::npos)
    RejectField(id, errors::kInvalidDirectory);
  if (id == kFileNameField && IsRefusedFileName(text)) RejectField(id, errors::kInvalidPath);
  if ((id == kComPortField || id == kPollingTimeField) && !IsUnsignedNumber(text))
    RejectField(id, errors::kInvalidValue);
}

// 303 and 304 while the user types: into 1..highest, without leading zeros.
// A text that is no number is left to the check on leaving the field.
void SettingsDialog::ClampNumberField(int id, int highest) {
  if (!controls_.IsVisible()) return;
  const std::string text = controls_.Text(id);
  const std::string wanted = CorrectedNumberText(text, highest);
  if (!wanted.empty() && wanted != text) controls_.SetText(id, wanted);
}

// 305 takes any text: what is no number, or a negative one, becomes 0.
void SettingsDialog::ClampCharDelayField() {
  const std::string text = controls_.Text(kCharDelayField);
  const std::string wanted = CorrectedCharDelayText(text);
  if (!wanted.empty() && wanted != text) controls_.SetText(kCharDelayField, wanted);
}

void SettingsDialog::Confirm() {
  if (browsing_) return;
  CollectorSettings& s = edited_;
  // The fields are taken before the path check: a failed check leaves them in
  // the copy, to be saved by a later OK.
  TakeLists(true, true, true);
  s.comPort = static_cast<std::int32_t>(ReadUnsigned(controls_.Text(kComPortField)));
  s.addReturn = controls_.IsChecked(kAddReturnBox);
  s.addLineFeed = s.saveMode != SaveMode::KeyboardEmulation && controls_.IsChecked(kAddLineFeedBox);
  s.showErrors = controls_.IsChecked(kShowErrorsBox);
  s.alwaysShowDialog = controls_.IsChecked(kAlwaysShowDialogBox);
  s.keepOnline = s.saveMode != SaveMode::Append && controls_.IsChecked(kKeepOnlineBox);
  s.pollingTime = static_cast<std::int32_t>(ReadUnsigned(controls_.Text(kPollingTimeField)));
  s.charDelay = static_cast<std::int32_t>(ReadUnsigned(controls_.Text(kCharDelayField)));
  s.viewData = !s.keepOnline && controls_.IsChecked(kViewDataBox);

  // Keyboard emulation writes no file: the directory stays as it was.
  // Generated file names need the directory only.
  if (s.saveMode != SaveMode::KeyboardEmulation) {
    std::string directory = DirectoryFieldText(controls_, context_.programDirectory);
    std::string fileName = controls_.Text(kFileNameField);
    std::string* name = s.saveMode == SaveMode::AutoFileName ? nullptr : &fileName;
    if (!CheckOutputPath(controls_.Handle(), s, directory, name)) {
      ReportError(controls_.Handle(), errors::kInvalidPath, ErrorReportingOf(s));
      return;
    }
    s.directory = directory;
    if (name) s.fileName = fileName;
  }
  SaveSettings(context_.settingsPath, FormatSettingsText(s));
  context_.settings = s;
  controls_.End(kSettingsConfirmed);
}

void SettingsDialog::Browse() {
  browsing_ = true;
  if (edited_.saveMode == SaveMode::AutoFileName) {
    std::string chosen;
    if (folderBrowser->Ask(controls_.Handle(), "Select Folder", chosen)) controls_.SetText(kDirectoryField, chosen);
  } else {
    std::string directory = DirectoryFieldText(controls_, context_.programDirectory);
    std::string fileName = controls_.Text(kFileNameField);
    if (ChooseOutputFile(controls_.Handle(), directory, fileName)) {
      edited_.directory = directory;
      edited_.fileName = fileName;
      controls_.SetText(kDirectoryField, directory);
      controls_.SetText(kFileNameField, fileName);
    }
  }
  browsing_ = false;
}

// The TAPI line device is chosen and configured over this dialog.
void SettingsDialog::ConfigureModemLine() {
  ConfigureModem(controls_.Handle(), context_.chosenModemLine, ErrorReportingOf(edited_));
}
