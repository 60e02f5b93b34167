#pragma once
// Fakes for the collector's platform seams, and a temp folder that plays the
// Windows drives for the POSIX file face. Each fake records what it was asked
// so a test compares one vector; Install() puts it in place until the fake
// is destroyed.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_controls.h"
#include "folder_browser.h"
#include "keyboard.h"
#include "local_time.h"
#include "message_box.h"
#include "program_shell.h"
#include "save_as_dialog.h"
#include "viewer.h"

namespace testsupport {

class FakeMessageBoxes : public MessageBoxes {
 public:
  FakeMessageBoxes() : installed_(messageBoxes, *this) {}
  int Show(const MessageBoxRequest& request) override;

  std::vector<MessageBoxRequest> shown;
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;
  // Answers given in turn; when none is left: OK, or No for a question.
  std::deque<int> answers;
  // Runs while a box is shown (what happens to the windows below meanwhile).
  std::function<void()> whileShown;

 private:
  ScopedReplacement<MessageBoxes> installed_;
};

// One thing the typing thread did: an event handed to the system, or a pause.
struct KeyStep {
  bool isPause = false;
  KeyEvent event;
  int milliseconds = 0;
  bool operator==(const KeyStep&) const = default;
};
void PrintTo(const KeyStep& step, std::ostream* out);

// A keyboard whose focused window uses a small US-like layout: letters
// (capitals with Shift), digits, blank and CR; other characters have no key
// unless `layout` says so. Other layouts are as `layouts` holds them.
class FakeKeyboard : public Keyboard {
 public:
  static constexpr std::uintptr_t kExtraInfo = 0xFEED;
  static constexpr KeyboardLayout kUs = 0x04090409;
  static constexpr std::uintptr_t kUserWindow = 0x1001;  // in front unless a test says otherwise

  FakeKeyboard();
  KeyboardLayout FocusLayout() override { return focusLayout; }
  std::int16_t KeyScan(char character, KeyboardLayout layout) override;
  bool CapsLockToggled() override { return capsLock; }
  std::uintptr_t ForegroundWindow() override { return foreground; }
  bool ForegroundElevated() override { return foregroundElevated; }
  std::uintptr_t MessageExtraInfo() override { return kExtraInfo; }
  void Send(const KeyEvent& event) override;
  void Pause(int milliseconds) override { steps.push_back({true, {}, milliseconds}); }

  // What typing is expected to produce, for comparisons with `steps`.
  static KeyStep Down(std::uint16_t virtualKey) { return {false, {virtualKey, 0, 0, 5, 0}, 0}; }
  static KeyStep Up(std::uint16_t virtualKey) { return {false, {virtualKey, 0, kKeyUp, 5, 0}, 0}; }
  static KeyStep UnicodeDown(std::uint16_t c) { return {false, {0, c, kKeyUnicode, 0, kExtraInfo}, 0}; }
  static KeyStep UnicodeUp(std::uint16_t c) { return {false, {0, c, kKeyUnicode | kKeyUp, 0, kExtraInfo}, 0}; }
  static KeyStep Wait(int milliseconds) { return {true, {}, milliseconds}; }

  std::map<KeyboardLayout, std::map<char, std::int16_t>> layouts;
  std::map<char, std::int16_t>& layout = layouts[kUs];
  KeyboardLayout focusLayout = kUs;  // the layout of the focused window's thread
  bool capsLock = false;
  std::uintptr_t foreground = kUserWindow;
  bool foregroundElevated = false;
  std::vector<KeyStep> steps;
  // Called after every event sent (to stop a collection mid-record).
  std::function<void()> afterSend;

 private:
  ScopedReplacement<Keyboard> installed_;
};

class FakeClock : public LocalClock {
 public:
  explicit FakeClock(LocalTime t) : now(t), installed_(localClock, *this) {}
  LocalTime Now() override { return now; }
  LocalTime now;

 private:
  ScopedReplacement<LocalClock> installed_;
};

class FakeViewer : public Viewer {
 public:
  FakeViewer() : installed_(viewer, *this) {}
  bool Show(const std::string& path) override {
    shown.push_back(path);
    return true;
  }
  std::vector<std::string> shown;

 private:
  ScopedReplacement<Viewer> installed_;
};

class FakeSaveAsDialog : public SaveAsDialog {
 public:
  FakeSaveAsDialog() : installed_(saveAsDialog, *this) {}
  bool Ask(const SaveAsRequest& request, std::string& chosenPath) override;
  std::vector<SaveAsRequest> requests;
  std::optional<std::string> choice;  // nothing: the user cancels
  // Runs while the dialog is open (what the user does to its owner meanwhile).
  std::function<void()> whileOpen;

 private:
  ScopedReplacement<SaveAsDialog> installed_;
};

class FakeFolderBrowser : public FolderBrowser {
 public:
  FakeFolderBrowser() : installed_(folderBrowser, *this) {}
  bool Ask(WindowHandle owner, const std::string& title, std::string& chosenPath) override;
  struct Request {
    WindowHandle owner;
    std::string title;
  };
  std::vector<Request> requests;
  std::optional<std::string> choice;  // nothing: the user cancels
  // Runs while the browser is open (what the user does to the dialog meanwhile).
  std::function<void()> whileOpen;

 private:
  ScopedReplacement<FolderBrowser> installed_;
};

// A dialog without a screen: every control's state by id. Edit fields (ids
// 301 to 305) report a change of text to `notify` as the system's edit
// controls do, whether the user or the program changed it.
class FakeDialogControls : public DialogControls {
 public:
  static inline WindowHandle const kHandle = reinterpret_cast<WindowHandle>(0xD1A1);

  struct Control {
    std::string text;
    std::vector<std::string> items;
    int selection = -1;
    bool checked = false;
    bool enabled = true;
    int limit = 0;  // 0: none set
    int spinLowest = 0, spinHighest = 0;
  };

  void SetTitleAndIcon(const std::string& text) override { title = text; }
  bool IsVisible() override { return visible; }
  WindowHandle Handle() override { return kHandle; }
  void End(int result) override { ended.push_back(result); }
  std::string Text(int id) override { return controls[id].text; }
  void SetText(int id, const std::string& text) override;
  void LimitText(int id, int characters) override { controls[id].limit = characters; }
  void SetItems(int id, const std::vector<std::string>& items) override { controls[id].items = items; }
  int Selection(int id) override { return controls[id].selection; }
  void Select(int id, int index) override { controls[id].selection = index; }
  bool IsChecked(int id) override { return controls[id].checked; }
  void SetCheck(int id, bool checked) override { controls[id].checked = checked; }
  void Enable(int id, bool enabled) override { controls[id].enabled = enabled; }
  void SetSpinRange(int id, int lowest, int highest) override;
  int FocusedControl() override { return focused; }
  void PostFocus(int id) override { postedFocus.push_back(id); }

  std::map<int, Control> controls;
  std::string title;
  bool visible = false;
  std::vector<int> ended;        // results the dialog ended with
  std::vector<int> postedFocus;  // fields the focus was sent back to
  int focused = 0;               // the control that has the focus
  std::function<void(int id)> notify;
};

// Start-up's platform side: records the order of what start-up did and
// plays the two windows with the functions a test gives.
class FakeProgramShell : public ProgramShell {
 public:
  FakeProgramShell() : installed_(programShell, *this) {}
  std::string ExecutablePath() override { return executablePath; }
  void LoadProgramIcon() override { calls.push_back("load icon"); }
  void ReleaseProgramIcon() override { calls.push_back("release icon"); }
  int ShowSettingsDialog(ProgramContext& context) override;
  int ShowReceiveWindow(ProgramContext& context) override;

  std::string executablePath = "C:\\Tallyport\\Tallyport.exe";
  std::vector<std::string> calls;
  // What the user does in the settings dialog; returns its result. Unset: OK.
  std::function<int(ProgramContext&)> settingsDialog;
  // What happens in the receive window. Unset: nothing.
  std::function<void(ProgramContext&)> receiveWindow;

 private:
  ScopedReplacement<ProgramShell> installed_;
};

// A fresh temp folder whose subfolder "C" is drive C: for the POSIX file
// face, with C:\ current. Removed with everything in it on destruction.
class DriveFolder {
 public:
  DriveFolder();
  ~DriveFolder();
  DriveFolder(const DriveFolder&) = delete;
  DriveFolder& operator=(const DriveFolder&) = delete;

  void MakeDirectory(const std::string& windowsPath) const;
  void WriteFile(const std::string& windowsPath, const std::string& bytes) const;
  std::string ReadFile(const std::string& windowsPath) const;
  bool Exists(const std::string& windowsPath) const;
  // Names of the files in a directory, sorted.
  std::vector<std::string> List(const std::string& windowsPath) const;

 private:
  std::string host_;
};

}  // namespace testsupport
