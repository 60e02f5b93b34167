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

#include "keyboard.h"
#include "local_time.h"
#include "message_box.h"
#include "save_as_dialog.h"
#include "viewer.h"

namespace testsupport {

class FakeMessageBoxes : public MessageBoxes {
 public:
  FakeMessageBoxes() : installed_(messageBoxes, *this) {}
  int Show(const MessageBoxRequest& request) override;

  std::vector<MessageBoxRequest> shown;
  // Answers given in turn; when none is left: OK, or No for a question.
  std::deque<int> answers;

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

// A keyboard with a small US-like layout: letters (capitals with Shift),
// digits, blank and CR; other characters have no key unless `layout` says so.
class FakeKeyboard : public Keyboard {
 public:
  static constexpr std::uintptr_t kExtraInfo = 0xFEED;

  FakeKeyboard();
  std::int16_t KeyScan(char character) override;
  bool CapsLockToggled() override { return capsLock; }
  std::uintptr_t MessageExtraInfo() override { return kExtraInfo; }
  void Send(const KeyEvent& event) override;
  void Pause(int milliseconds) override { steps.push_back({true, {}, milliseconds}); }

  // What typing is expected to produce, for comparisons with `steps`.
  static KeyStep Down(std::uint16_t virtualKey) { return {false, {virtualKey, 0, 0, 5, 0}, 0}; }
  static KeyStep Up(std::uint16_t virtualKey) { return {false, {virtualKey, 0, kKeyUp, 5, 0}, 0}; }
  static KeyStep UnicodeDown(std::uint16_t c) { return {false, {0, c, kKeyUnicode, 0, kExtraInfo}, 0}; }
  static KeyStep UnicodeUp(std::uint16_t c) { return {false, {0, c, kKeyUnicode | kKeyUp, 0, kExtraInfo}, 0}; }
  static KeyStep Wait(int milliseconds) { return {true, {}, milliseconds}; }

  std::map<char, std::int16_t> layout;
  bool capsLock = false;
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

 private:
  ScopedReplacement<SaveAsDialog> installed_;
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
