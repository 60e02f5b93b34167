// The settings dialog without a screen: how it opens from the settings
// record, which controls it enables, how it checks and corrects its fields,
// and what OK, Cancel and Browse do to the record and the settings file.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "errors.h"
#include "fake_telephony.h"
#include "files.h"
#include "tapi_line.h"
#include "settings.h"
#include "settings_dialog.h"
#include "tallyport_fakes.h"

namespace {

using namespace settings_dialog;
using testsupport::DriveFolder;
using testsupport::FakeDialogControls;
using testsupport::FakeFolderBrowser;
using testsupport::FakeMessageBoxes;
using testsupport::FakeProgramShell;
using testsupport::FakeSaveAsDialog;

// The tests read the saved file by this path, while the dialog gets its path from
// SettingsPathIn(context.programDirectory) in SetUp. The two must name the same file, or each
// ReadFile check looks in the wrong place.
constexpr char kSettingsFile[] = "C:\\Tallyport\\Tallyport.ini";

// Runs a real SettingsDialog against fakes. A test changes the record through `settings`, calls
// Open, and then acts through Type, Leave, Click and Choose, which turn a user's action into
// OnControl events. Results are read from the fake controls, the message boxes, the fake drives,
// dialog.Edited() (the dialog's working copy) and `settings` (the program's record). Changes to
// the record have to come before Open, which fills the controls from it.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    drives.MakeDirectory("C:\\Data");
    context.programDirectory = "C:\\Tallyport";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs from a wrong
    // current directory.
    ASSERT_TRUE(ChangeCurrentDirectory(context.programDirectory));
    context.settingsPath = SettingsPathIn(context.programDirectory);
    // Reading before any test writes a file gives every test the default record. Later checks
    // count on those defaults, such as COM port 1, baud index 0 and save mode Overwrite.
    settings = ReadSettingsFile(context.settingsPath);  // no file: the defaults
    // C:\Data was created above, so an OK with these values finds its directory and asks no
    // question.
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    // Connects text changes in the fake controls to the dialog, as a real edit field would report
    // them. A test that assigns controls.controls[id].text directly goes round this, and so gets
    // text into a field without the correction made while typing.
    controls.notify = [this](int id) { dialog.OnControl(id, ControlEvent::TextChanged); };
  }

  // Fills the controls while the dialog is hidden, then shows it.
  void Open() {
    // `visible` is still false during this call. That keeps the values being filled in from being
    // corrected as if the user had typed them; a stored 0 for the COM port stays 0.
    dialog.Open();
    controls.visible = true;
  }
  void Type(int id, const std::string& text) { controls.SetText(id, text); }
  // The user moves the focus from field `id` to control `to` of the dialog.
  void Leave(int id, int to = kAddReturnBox) {
    // The focus moves before the event is sent, because the dialog decides from the focus's new
    // place whether to check the field. The default target is an ordinary control, so the check
    // runs; 0 stands for a place outside the dialog.
    controls.focused = to;
    dialog.OnControl(id, ControlEvent::FocusLost);
  }
  // Sends just the event and leaves the fake control as it was, so a check box changes its state
  // here only if the dialog switches it.
  void Click(int id) { dialog.OnControl(id, ControlEvent::Clicked); }
  void Choose(int id, int index) {
    // The event carries no index, so the new selection must be in the control before the dialog is
    // told of it.
    controls.Select(id, index);
    dialog.OnControl(id, ControlEvent::SelectionChanged);
  }
  const std::string& Text(int id) { return controls.controls[id].text; }
  bool Checked(int id) { return controls.controls[id].checked; }

  // The controls the enabling rules switch that are off now.
  std::set<int> Disabled() {
    std::set<int> off;
    for (const auto& [id, control] : controls.controls) {
      if (!control.enabled) off.insert(id);
    }
    return off;
  }

  DriveFolder drives;
  FakeMessageBoxes boxes;
  FakeProgramShell shell;
  FakeFolderBrowser folders;
  FakeSaveAsDialog saveAs;
  FakeDialogControls controls;
  ProgramContext context;
  // A reference into `context`, so it must be declared after it. Writing to it changes the record
  // the dialog opens from, and after a good OK it shows what the dialog stored.
  CollectorSettings& settings = context.settings;  // the program's, as the dialog is opened on them
  // Members are built in the order they are declared and destroyed in reverse. The dialog comes
  // last so that the controls and the context it works on exist before it and outlive it.
  SettingsDialog dialog{controls, context};
};

// The values set here differ from the defaults, so a control left unfilled or filled from another
// field shows up. Fields not set, such as the line feed box, prove that defaults arrive too.
TEST_F(SettingsDialogTest, OpensWithEveryControlFilledFromTheRecord) {
  settings.interfaceType = InterfaceType::ModemCom;
  settings.comPort = 12;
  settings.baudIndex = 3;
  settings.addReturn = 0;
  settings.showErrors = 0;
  settings.alwaysShowDialog = 0;
  settings.pollingTime = 45;
  settings.charDelay = 7;
  Open();

  // The title holds the version text, so a new version number has to be changed here as well.
  EXPECT_EQ(controls.title, "Tallyport  Ver 1.12");
  const auto& c = controls.controls;
  EXPECT_EQ(c.at(kSaveModeList).items,
            (std::vector<std::string>{"Overwrite", "Append", "Keyboard emulation", "Auto file name", "Auto append"}));
  EXPECT_EQ(c.at(kInterfaceList).items,
            (std::vector<std::string>{"RS232 or IrDA", "Cradle-IR", "Modem - TAPI", "Modem - COM"}));
  EXPECT_EQ(c.at(kBaudRateList).items,
            (std::vector<std::string>{"115200 bps", "57600 bps", "38400 bps", "19200 bps", "9600 bps"}));
  EXPECT_EQ(c.at(kSaveModeList).selection, 0);
  // List positions follow the enum values: ModemCom is 3, the fourth entry, "Modem - COM".
  // Reordering either the list or the enum alone breaks this.
  EXPECT_EQ(c.at(kInterfaceList).selection, 3);
  EXPECT_EQ(c.at(kBaudRateList).selection, 3);
  EXPECT_EQ(Text(kDirectoryField), "C:\\Data");
  EXPECT_EQ(Text(kFileNameField), "out.txt");
  EXPECT_EQ(Text(kComPortField), "12");
  EXPECT_EQ(Text(kPollingTimeField), "45");
  EXPECT_EQ(Text(kCharDelayField), "7");
  // The order is add return, add line feed, show errors, view data, always show dialog, keep
  // online. The first, third and fifth were set to 0 above; the others keep their defaults of 1, 1
  // and 0.
  const std::vector<bool> boxStates = {Checked(kAddReturnBox), Checked(kAddLineFeedBox), Checked(kShowErrorsBox),
                                       Checked(kViewDataBox),  Checked(kAlwaysShowDialogBox), Checked(kKeepOnlineBox)};
  EXPECT_EQ(boxStates, (std::vector<bool>{false, true, false, true, false, false}));
  for (const int id : {kDirectoryField, kFileNameField}) EXPECT_EQ(c.at(id).limit, 255) << id;
  // Three characters hold the highest values, 255 and 999, but still let 300 into a field whose
  // top is 255. The limit therefore does not replace the correction while typing.
  for (const int id : {kComPortField, kPollingTimeField, kCharDelayField}) EXPECT_EQ(c.at(id).limit, 3) << id;
  // The lowest values differ: a COM port and a polling time start at 1, while a character delay of
  // 0 is allowed.
  EXPECT_EQ(std::make_pair(c.at(kComPortSpin).spinLowest, c.at(kComPortSpin).spinHighest), std::make_pair(1, 255));
  EXPECT_EQ(std::make_pair(c.at(kPollingTimeSpin).spinLowest, c.at(kPollingTimeSpin).spinHighest),
            std::make_pair(1, 999));
  EXPECT_EQ(std::make_pair(c.at(kCharDelaySpin).spinLowest, c.at(kCharDelaySpin).spinHighest), std::make_pair(0, 255));
}

// The record holds a directory and a file name in every case. What changes is which of them the
// mode shows: auto file name leaves out the name, and keyboard emulation leaves out both.
TEST_F(SettingsDialogTest, PathFieldsOnOpeningInEachSaveMode) {
  const struct {
    SaveMode mode;
    const char* directory;
    const char* fileName;
  } cases[] = {
      {SaveMode::Overwrite, "C:\\Data", "out.txt"},  {SaveMode::Append, "C:\\Data", "out.txt"},
      {SaveMode::AutoAppend, "C:\\Data", "out.txt"}, {SaveMode::AutoFileName, "C:\\Data", ""},
      {SaveMode::KeyboardEmulation, "", ""},
  };
  for (const auto& c : cases) {
    // New controls for each case, so text filled in for an earlier mode cannot pass for text
    // filled in for this one.
    FakeDialogControls fresh;
    SettingsDialog opened(fresh, context);
    // Set after the dialog is constructed, so the case passes only if Open, not the constructor,
    // takes the values from the record.
    settings.saveMode = c.mode;
    opened.Open();
    EXPECT_EQ(fresh.controls[kSaveModeList].selection, static_cast<int>(c.mode));
    EXPECT_EQ(fresh.controls[kDirectoryField].text, c.directory) << "mode " << int(c.mode);
    EXPECT_EQ(fresh.controls[kFileNameField].text, c.fileName) << "mode " << int(c.mode);
  }
}

// Kept online, the view box opens unchecked whatever the record says.
TEST_F(SettingsDialogTest, ViewDataOpensUncheckedWhenKeptOnline) {
  settings.viewData = 1;
  settings.keepOnline = 1;
  Open();
  EXPECT_FALSE(Checked(kViewDataBox));
  EXPECT_TRUE(Checked(kKeepOnlineBox));
}

TEST_F(SettingsDialogTest, EnablingRulesForEachInterfaceAndSaveMode) {
  // Off for each interface in the table except ModemTapi, so it is also off for ModemCom, which is
  // a modem but is reached through a COM port.
  const std::set<int> serialOnly = {kModemConfigButton};
  // The character delay controls, off in every mode but keyboard emulation.
  const std::set<int> keyboardOnly = {kCharDelayLabel, kCharDelayField, kCharDelaySpin, kCharDelayRange};
  // Takes the first set by value, so adding to it leaves the shared sets unchanged for the next
  // row.
  auto with = [](std::set<int> a, const std::set<int>& more) {
    a.insert(more.begin(), more.end());
    return a;
  };
  const std::set<int> fileModes = with(serialOnly, keyboardOnly);
  // Each row lists the complete set of disabled controls. In the append row the keep online and
  // polling controls go off because of the mode, not the cradle: the next test sees the same with
  // the default interface. View data stays on in just the overwrite (not kept online), append and
  // TAPI rows.
  const struct {
    const char* name;
    SaveMode mode;
    InterfaceType interface;
    bool keepOnline;
    std::set<int> disabled;
  } cases[] = {
      {"overwrite", SaveMode::Overwrite, InterfaceType::SerialOrIrda, false, fileModes},
      {"overwrite kept online", SaveMode::Overwrite, InterfaceType::SerialOrIrda, true,
       with(fileModes, {kViewDataBox})},
      {"append", SaveMode::Append, InterfaceType::CradleIr, false,
       with(fileModes, {kKeepOnlineBox, kPollingTimeLabel, kPollingTimeField, kPollingTimeRange})},
      {"auto append", SaveMode::AutoAppend, InterfaceType::ModemCom, false, with(fileModes, {kViewDataBox})},
      {"auto file name", SaveMode::AutoFileName, InterfaceType::SerialOrIrda, false,
       with(fileModes, {kViewDataBox, kFileNameLabel, kFileNameField})},
      {"keyboard emulation", SaveMode::KeyboardEmulation, InterfaceType::SerialOrIrda, false,
       with(serialOnly, {kViewDataBox, kDirectoryLabel, kDirectoryField, kBrowseButton, kFileNameLabel,
                         kFileNameField, kAddLineFeedBox})},
      {"TAPI modem", SaveMode::Overwrite, InterfaceType::ModemTapi, false,
       with(keyboardOnly, {kComPortLabel, kComPortField, kComPortRange, kBaudRateList, kBaudRateLabel})},
  };
  for (const auto& c : cases) {
    FakeDialogControls fresh;
    SettingsDialog opened(fresh, context);
    settings.saveMode = c.mode;
    settings.interfaceType = c.interface;
    settings.keepOnline = c.keepOnline;
    opened.Open();
    std::set<int> off;
    for (const auto& [id, control] : fresh.controls) {
      if (!control.enabled) off.insert(id);
    }
    // Compares whole sets, so a control wrongly switched off fails the case just like one wrongly
    // left on.
    EXPECT_EQ(off, c.disabled) << c.name;
  }
}

// These three controls act at once because the enabling rules depend on them. "At once" means in
// the dialog's own copy, Edited(); the program's record stays as it was until OK.
TEST_F(SettingsDialogTest, ListSelectionsAndTheKeepOnlineBoxApplyAtOnce) {
  Open();
  Choose(kSaveModeList, static_cast<int>(SaveMode::Append));
  EXPECT_EQ(dialog.Edited().saveMode, SaveMode::Append);
  EXPECT_TRUE(Disabled().count(kKeepOnlineBox));
  EXPECT_TRUE(Disabled().count(kPollingTimeField));

  // Back to Overwrite first, since Append keeps the keep online box disabled and the clicks below
  // need it.
  Choose(kSaveModeList, static_cast<int>(SaveMode::Overwrite));
  Choose(kInterfaceList, static_cast<int>(InterfaceType::ModemTapi));
  EXPECT_EQ(dialog.Edited().interfaceType, InterfaceType::ModemTapi);
  EXPECT_FALSE(Disabled().count(kModemConfigButton));
  EXPECT_TRUE(Disabled().count(kComPortField));

  Click(kKeepOnlineBox);
  EXPECT_TRUE(Checked(kKeepOnlineBox));
  EXPECT_EQ(dialog.Edited().keepOnline, 1);
  EXPECT_TRUE(Disabled().count(kViewDataBox));
  Click(kKeepOnlineBox);
  EXPECT_EQ(dialog.Edited().keepOnline, 0);
  EXPECT_FALSE(Disabled().count(kViewDataBox));

  // The baud rate list and the other boxes wait for OK.
  Choose(kBaudRateList, 4);
  Click(kAddReturnBox);
  EXPECT_FALSE(Checked(kAddReturnBox));
  // The list already shows entry 4, yet the copy still has the default 0. The same goes for the
  // box: unchecked on screen, 1 in the copy.
  EXPECT_EQ(dialog.Edited().baudIndex, 0);
  EXPECT_EQ(dialog.Edited().addReturn, 1);
  // The program's settings wait for OK.
  EXPECT_EQ(settings.saveMode, SaveMode::Overwrite);
  EXPECT_EQ(settings.interfaceType, InterfaceType::SerialOrIrda);
}

// The file name field takes a bare name, so a drive or folder part is refused, as are wildcards, a
// trailing dot and the reserved device name NUL even with an extension. The directory field allows
// blanks and "..", but not forward slashes.
TEST_F(SettingsDialogTest, FieldsAreCheckedWhenLeft) {
  const struct {
    int field;
    const char* text;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {kDirectoryField, "C:\\My Data\\..\\x", nullptr},
      {kDirectoryField, "C:\\a?b", "Invalid directory!!"},
      {kDirectoryField, "C:\\a\"b", "Invalid directory!!"},
      {kDirectoryField, "C:/data", "Invalid directory!!"},
      {kDirectoryField, "C:\\a|b", "Invalid directory!!"},
      {kFileNameField, "out 2.txt", nullptr},
      {kFileNameField, "C:out.txt", "Invalid file name or path!!"},
      {kFileNameField, "sub\\out.txt", "Invalid file name or path!!"},
      {kFileNameField, "a*.txt", "Invalid file name or path!!"},
      {kFileNameField, "nul.txt", "Invalid file name or path!!"},
      {kFileNameField, "out.txt.", "Invalid file name or path!!"},
      {kComPortField, "12", nullptr},
      {kComPortField, "", "Invalid value!!"},
      {kComPortField, "1a", "Invalid value!!"},
      {kPollingTimeField, "", "Invalid value!!"},
      {kPollingTimeField, "-3", "Invalid value!!"},
  };
  Open();
  for (const auto& c : cases) {
    boxes.shown.clear();
    controls.postedFocus.clear();
    controls.controls[c.field].text = c.text;  // as pasted: no correction while typing
    Leave(c.field);
    // Plays the arrival of the focus the dialog posted back to the bad field. Without it the
    // dialog would still be waiting, and the next case's field would go unchecked.
    dialog.OnFocusReturned();
    if (!c.message) {
      EXPECT_TRUE(boxes.shown.empty()) << c.text;
      EXPECT_TRUE(controls.postedFocus.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u) << c.text;
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].caption, "Error Message");
    EXPECT_EQ(boxes.shown[0].owner, FakeDialogControls::kHandle);
    // One posted request, to the same field: the user is taken back to the text that was refused.
    EXPECT_EQ(controls.postedFocus, std::vector<int>{c.field}) << c.text;
  }
}

// While a bad field waits for its focus, other fields that lose the focus are
// not checked, so two bad fields cannot pass the message back and forth.
TEST_F(SettingsDialogTest, NoOtherFieldIsCheckedUntilTheFocusHasReturned) {
  Open();
  controls.controls[kFileNameField].text = "a:b";
  controls.controls[kComPortField].text = "";
  Leave(kFileNameField);
  // The empty COM port would be refused on its own, but the file name still waits for its focus,
  // so neither a message nor a second focus request is added.
  Leave(kComPortField);  // to the message box, then to the returning focus
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid file name or path!!"});
  EXPECT_EQ(controls.postedFocus, std::vector<int>{kFileNameField});

  // Ends the wait. The same COM port field, unchanged, is now refused when it is left again.
  dialog.OnFocusReturned();
  Leave(kComPortField);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Invalid file name or path!!", "Invalid value!!"}));
}

// Focus that goes to Cancel, or out of the dialog (to a message box of
// ours, to another program), does not leave the field: no message.
TEST_F(SettingsDialogTest, FieldIsNotCheckedWhenTheFocusGoesToCancelOrOutOfTheDialog) {
  Open();
  controls.controls[kFileNameField].text = "a:b";
  // 0 means no control of the dialog has the focus, as when another program comes to the front.
  Leave(kFileNameField, 0);
  Leave(kFileNameField, kCancelButton);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(controls.postedFocus.empty());

  // OK refuses the name; its message takes the focus from the field without a second one.
  controls.focused = kFileNameField;
  // Runs while the message box is up, so the field loses the focus in the middle of OK's own
  // handling. The single text expected below proves that this nested event adds no second message.
  boxes.whileShown = [this] { Leave(kFileNameField, 0); };
  Click(kOkButton);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid file name or path!!"});

  // The bad name is still in the field, and Cancel ends the dialog all the same.
  Click(kCancelButton);
  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsCancelled});
}

// Numbers are brought into the field's range and lose their leading zeros: 300 becomes 255 and 007
// becomes 7 for the COM port. An empty COM port is left alone so that the user can retype it,
// while an empty or unreadable character delay becomes 0, a valid value there.
TEST_F(SettingsDialogTest, NumberFieldsAreCorrectedWhileTyping) {
  const struct {
    int field;
    const char* typed;
    const char* shown;
  } cases[] = {
      {kComPortField, "300", "255"}, {kComPortField, "0", "1"},       {kComPortField, "007", "7"},
      {kComPortField, "000", "1"},   {kComPortField, "255", "255"},   {kComPortField, "", ""},
      {kPollingTimeField, "0", "1"}, {kPollingTimeField, "999", "999"}, {kPollingTimeField, "05", "5"},
      {kPollingTimeField, "1000", "999"},
      // Far beyond 32 bits, pasted or set by another program: still the highest.
      {kComPortField, "4294967297", "255"}, {kPollingTimeField, "99999999999999999999", "999"},
      {kCharDelayField, "", "0"},    {kCharDelayField, "-5", "0"},    {kCharDelayField, "x", "0"},
      {kCharDelayField, "300", "255"}, {kCharDelayField, "0", "0"},   {kCharDelayField, "17", "17"},
  };
  Open();
  for (const auto& c : cases) {
    // Type goes through SetText and the notify hook, so the dialog rewrites the field before the
    // next line reads it.
    Type(c.field, c.typed);
    EXPECT_EQ(Text(c.field), c.shown) << c.field << " typed " << c.typed;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// An emptied COM port stays empty while typing and is refused on leaving.
TEST_F(SettingsDialogTest, EmptiedComPortIsAnInvalidValueOnLeaving) {
  Open();
  Type(kComPortField, "");
  EXPECT_EQ(Text(kComPortField), "");
  Leave(kComPortField);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid value!!"});
  EXPECT_EQ(controls.postedFocus, std::vector<int>{kComPortField});
}

// While being filled the dialog shows the record as it is, even a value out
// of range that an earlier OK stored.
TEST_F(SettingsDialogTest, FieldsFilledBeforeShowingAreNotCorrected) {
  settings.pollingTime = 0;
  settings.comPort = 0;
  Open();
  EXPECT_EQ(Text(kPollingTimeField), "0");
  EXPECT_EQ(Text(kComPortField), "0");
}

TEST_F(SettingsDialogTest, OkWritesTheSettingsFileWithDirectoryAndFileName) {
  Open();
  // The trailing backslash is dropped before the path is stored, and the name typed below, which
  // has no extension, gets ".txt".
  Type(kDirectoryField, "C:\\Data\\");
  Type(kFileNameField, "records");
  Choose(kInterfaceList, 1);
  Type(kComPortField, "12");
  Choose(kBaudRateList, 3);
  Click(kAddLineFeedBox);
  Click(kShowErrorsBox);
  Click(kAlwaysShowDialogBox);
  Type(kPollingTimeField, "30");
  Click(kOkButton);

  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsConfirmed});
  EXPECT_TRUE(boxes.shown.empty());
  // One value per line: path, interface, COM port, baud rate, save mode, add return, line feed,
  // show errors, view data, always show, keep online, polling time, character delay. The three
  // list choices are written one higher than their index: interface 1 as 2, baud rate 3 as 4,
  // Overwrite 0 as 1. The other numbers are written as they are.
  EXPECT_EQ(drives.ReadFile(kSettingsFile),
            "C:\\Data\\records.txt\r\n2\r\n12\r\n4\r\n1\r\n1\r\n0\r\n0\r\n1\r\n0\r\n0\r\n30\r\n2\r\n");
  EXPECT_EQ(settings.directory, "C:\\Data");
  EXPECT_EQ(settings.fileName, "records.txt");
}

TEST_F(SettingsDialogTest, OkWritesTheDirectoryOnlyLayouts) {
  const struct {
    const char* name;
    SaveMode mode;
    const char* written;
  } cases[] = {
      // The directory field is read and an empty one is the program's directory.
      {"auto file name", SaveMode::AutoFileName,
       "C:\\Tallyport\r\n1\r\n1\r\n1\r\n4\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n"},
      // The directory field is not read; no line feed is stored.
      {"keyboard emulation", SaveMode::KeyboardEmulation,
       "C:\\Data\r\n1\r\n1\r\n1\r\n3\r\n1\r\n0\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n"},
  };
  for (const auto& c : cases) {
    settings.saveMode = c.mode;
    // Both cases share the program's record, and the first OK stores C:\Tallyport in it. Without
    // this reset the keyboard emulation case would not start from C:\Data.
    settings.directory = "C:\\Data";
    FakeDialogControls fresh;
    SettingsDialog opened(fresh, context);
    opened.Open();
    // The same empty field gives two results: auto file name writes the program's directory, while
    // keyboard emulation keeps the record's C:\Data.
    fresh.controls[kDirectoryField].text = "";
    // Sent to this case's own dialog; the Click helper would press OK in the fixture's dialog,
    // which was never opened here.
    opened.OnControl(kOkButton, ControlEvent::Clicked);
    EXPECT_EQ(fresh.ended, std::vector<int>{kSettingsConfirmed}) << c.name;
    EXPECT_EQ(drives.ReadFile(kSettingsFile), c.written) << c.name;
  }
}

TEST_F(SettingsDialogTest, OkStoresTheFlagsThatTheSaveModeAllows) {
  Open();
  Click(kKeepOnlineBox);
  Choose(kSaveModeList, static_cast<int>(SaveMode::Append));
  // Choosing Append disables the box but does not clear the flag in the working copy. The flag is
  // dropped at OK, where Append stores 0.
  EXPECT_EQ(dialog.Edited().keepOnline, 1);
  Click(kOkButton);
  EXPECT_EQ(settings.keepOnline, 0);
  EXPECT_EQ(drives.ReadFile(kSettingsFile),
            "C:\\Data\\out.txt\r\n1\r\n1\r\n1\r\n2\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n");

  // The first OK left Append and keep online 0 in the shared record, so both are set again for the
  // opposite case: keep online is stored, and view data gives way to it.
  settings.saveMode = SaveMode::Overwrite;
  settings.keepOnline = 1;
  settings.viewData = 1;
  FakeDialogControls fresh;
  SettingsDialog opened(fresh, context);
  opened.Open();
  fresh.controls[kViewDataBox].checked = true;  // no longer shown checked, but stored 0 all the same
  opened.OnControl(kOkButton, ControlEvent::Clicked);
  EXPECT_EQ(settings.keepOnline, 1);
  EXPECT_EQ(settings.viewData, 0);
}

// OK first takes the numbers and boxes into the working copy, then checks the path. When that
// fails, neither the program's record nor the file has been touched, and a later OK carries on
// from the values already taken.
TEST_F(SettingsDialogTest, FailedCheckKeepsTheDialogOpenWithTheFieldsTaken) {
  Open();
  Type(kFileNameField, "");
  Type(kComPortField, "9");
  Click(kShowErrorsBox);
  Click(kOkButton);

  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid file name or path!!"});
  EXPECT_EQ(boxes.shown[0].owner, FakeDialogControls::kHandle);
  EXPECT_TRUE(controls.ended.empty());
  EXPECT_FALSE(drives.Exists(kSettingsFile));
  EXPECT_EQ(dialog.Edited().comPort, 9);
  EXPECT_EQ(dialog.Edited().showErrors, 0);
  EXPECT_EQ(dialog.Edited().fileName, "out.txt");  // the path fields wait for a good check
  EXPECT_EQ(settings.comPort, 1);                  // the program's wait for a good OK

  Type(kFileNameField, "fixed.csv");
  Click(kOkButton);
  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsConfirmed});
  // The path has 17 characters and the line end 2, so the twentieth is the interface line's "1",
  // which is index 0 written one higher.
  EXPECT_EQ(drives.ReadFile(kSettingsFile).substr(0, 20), "C:\\Data\\fixed.csv\r\n1");
  EXPECT_EQ(settings, dialog.Edited());
  EXPECT_EQ(settings.comPort, 9);
}

TEST_F(SettingsDialogTest, MissingDirectoryOnOkIsCreatedOnYesOnly) {
  Open();
  Type(kDirectoryField, "C:\\New");
  // Answers the question about creating the directory. After No the path counts as invalid, so a
  // second message follows and the dialog stays open.
  boxes.answers = {kAnswerNo};
  Click(kOkButton);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Path is inexistent !!\rDo you want to create a new directory?",
                                                       "Invalid file name or path!!"}));
  EXPECT_TRUE(controls.ended.empty());

  boxes.shown.clear();
  boxes.answers = {kAnswerYes};
  // The fields still hold C:\New, so the same question comes up again. One box in all means that
  // after Yes no error message follows.
  Click(kOkButton);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(drives.Exists("C:\\New"));
  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsConfirmed});
  EXPECT_EQ(settings.directory, "C:\\New");
}

TEST_F(SettingsDialogTest, CancelEndsWithoutSaving) {
  // Written after SetUp has read the settings, so the text is never parsed. It is there to show
  // that Cancel leaves an existing file as it was.
  drives.WriteFile(kSettingsFile, "old");
  Open();
  Type(kComPortField, "9");
  Choose(kSaveModeList, static_cast<int>(SaveMode::Append));
  Click(kCancelButton);
  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsCancelled});
  EXPECT_EQ(drives.ReadFile(kSettingsFile), "old");
  EXPECT_EQ(settings.comPort, 1);
  EXPECT_EQ(settings.saveMode, SaveMode::Overwrite);
}

TEST_F(SettingsDialogTest, BrowseForAFolderFillsOnlyTheDirectoryField) {
  // The save mode decides what Browse opens: auto file name needs just a folder, so the folder
  // browser appears and not the Save As dialog.
  settings.saveMode = SaveMode::AutoFileName;
  Open();
  folders.choice = "C:\\Picked";
  Click(kBrowseButton);
  ASSERT_EQ(folders.requests.size(), 1u);
  EXPECT_EQ(folders.requests[0].title, "Select Folder");
  EXPECT_EQ(folders.requests[0].owner, FakeDialogControls::kHandle);
  EXPECT_EQ(Text(kDirectoryField), "C:\\Picked");
  EXPECT_EQ(dialog.Edited().directory, "C:\\Data");  // until OK
  EXPECT_TRUE(saveAs.requests.empty());

  // No choice stands for a cancelled browser; the folder picked before stays in the field.
  folders.choice.reset();
  Click(kBrowseButton);
  EXPECT_EQ(Text(kDirectoryField), "C:\\Picked");
}

TEST_F(SettingsDialogTest, BrowseForAFileTakesTheChoiceAtOnce) {
  drives.MakeDirectory("C:\\Data\\Sub");
  Open();
  // Browse starts from what the fields show now, not from the record. The trailing backslash is
  // removed, so the path joined with the name has a single one.
  Type(kDirectoryField, "C:\\Data\\Sub\\");
  Type(kFileNameField, "out.txt");
  saveAs.choice = "C:\\Chosen\\log.txt";
  Click(kBrowseButton);
  ASSERT_EQ(saveAs.requests.size(), 1u);
  EXPECT_EQ(saveAs.requests[0].initialDirectory, "C:\\Data\\Sub");
  EXPECT_EQ(saveAs.requests[0].initialFile, "C:\\Data\\Sub\\out.txt");
  EXPECT_EQ(saveAs.requests[0].owner, FakeDialogControls::kHandle);
  // The chosen path is split at its last backslash into C:\Chosen and log.txt. Both go into the
  // working copy at once, unlike a folder choice, which waits in its field until OK.
  EXPECT_EQ(dialog.Edited().directory, "C:\\Chosen");
  EXPECT_EQ(dialog.Edited().fileName, "log.txt");
  EXPECT_EQ(Text(kDirectoryField), "C:\\Chosen");
  EXPECT_EQ(Text(kFileNameField), "log.txt");

  // Cancelled: nothing changes; an empty directory field starts at the program's directory.
  saveAs.choice.reset();
  Type(kDirectoryField, "");
  Click(kBrowseButton);
  EXPECT_EQ(saveAs.requests[1].initialDirectory, "C:\\Tallyport");
  EXPECT_EQ(dialog.Edited().directory, "C:\\Chosen");
  EXPECT_EQ(Text(kFileNameField), "log.txt");
}

TEST_F(SettingsDialogTest, OkIsIgnoredWhileBrowseIsOpen) {
  settings.saveMode = SaveMode::AutoFileName;
  Open();
  // Presses OK from inside the browser's call, while the dialog is still handling the Browse
  // click. Taking it would end the dialog beneath the open browser.
  folders.whileOpen = [this] { Click(kOkButton); };
  Click(kBrowseButton);
  EXPECT_TRUE(controls.ended.empty());
  EXPECT_FALSE(drives.Exists(kSettingsFile));

  // Overwrite makes Browse open the Save As dialog, so the same rule is tested on the other path.
  Choose(kSaveModeList, static_cast<int>(SaveMode::Overwrite));
  saveAs.whileOpen = [this] { Click(kOkButton); };
  Click(kBrowseButton);
  EXPECT_TRUE(controls.ended.empty());

  // The name field opened empty in auto file name mode, so it gets a name that OK can accept. The
  // OK that follows shows that clicks count again once Browse has returned.
  Type(kFileNameField, "out.txt");
  Click(kOkButton);
  EXPECT_EQ(controls.ended, std::vector<int>{kSettingsConfirmed});
}

TEST_F(SettingsDialogTest, ModemConfigChoosesTheLineOverThisDialog) {
  testsupport::FakeTelephony tapi;
  tapi.devices = {testsupport::FakeTelephony::DataModem("Modem A"), testsupport::FakeTelephony::DataModem("Modem B")};
  testsupport::FakeDeviceChoiceDialog choice;
  // The pick counts from 0, so 1 is Modem B. It differs from the first device, so a line left at 0
  // would be noticed.
  choice.pick = 1;
  // The button is enabled for the TAPI interface alone, so the record has to name it before Open.
  settings.interfaceType = InterfaceType::ModemTapi;
  Open();

  Click(kModemConfigButton);

  EXPECT_EQ(choice.owners, std::vector<WindowHandle>{controls.Handle()});
  // The choice goes into the program's context at once, without waiting for OK, and the dialog
  // stays open afterwards.
  EXPECT_EQ(context.chosenModemLine, 1);
  // Searches the list, because other telephony requests may be recorded around this one. The 1 in
  // the text shows that the chosen line, not the first, is the one configured.
  EXPECT_NE(std::find(tapi.requests.begin(), tapi.requests.end(), "lineConfigDialogA 1 comm/datamodem"),
            tapi.requests.end());
  EXPECT_TRUE(controls.ended.empty());
}

}  // namespace
