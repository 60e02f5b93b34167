/*
 * Plays the platform's dialogs, keyboard and windows from scripted answers, and backs Windows
 * paths with a temp folder. A scripted dialog records the request, runs the test's hook, and only
 * then reads its answer, so a hook can still change the outcome. The file helpers resolve paths
 * through HostPath while a DriveFolder is in place.
 */
#include "tallyport_fakes.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "files_posix.h"

namespace testsupport {

std::vector<std::string> FakeMessageBoxes::Texts() const {
  std::vector<std::string> texts;
  for (const MessageBoxRequest& r : shown) texts.push_back(r.text);
  return texts;
}

int FakeMessageBoxes::Show(const MessageBoxRequest& request) {
  shown.push_back(request);
  if (whileShown) whileShown();
  if (answers.empty()) return request.buttons == MessageButtons::YesNo ? kAnswerNo : kAnswerOk;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

void PrintTo(const KeyStep& step, std::ostream* out) {
  if (step.isPause) {
    *out << "pause " << step.milliseconds << " ms";
    return;
  }
  // The stream goes back to decimal at the end, so numbers printed later are not hexadecimal.
  const KeyEvent& e = step.event;
  *out << std::hex << ((e.flags & kKeyUnicode) ? "unicode U+" : "key 0x")
       << ((e.flags & kKeyUnicode) ? e.character : e.virtualKey) << ((e.flags & kKeyUp) ? " up" : " down")
       << " time " << std::dec << e.time << " extra 0x" << std::hex << e.extraInfo << std::dec;
}

FakeKeyboard::FakeKeyboard() : installed_(keyboard, *this) {
  for (char c = 'a'; c <= 'z'; ++c) layout[c] = static_cast<std::int16_t>(c - 'a' + 'A');
  // The high byte is the shift state and the low byte the virtual key, as VkKeyScan returns them:
  // 'a' gives 0x41, 'A' gives 0x141.
  for (char c = 'A'; c <= 'Z'; ++c) layout[c] = static_cast<std::int16_t>(0x100 | c);
  for (char c = '0'; c <= '9'; ++c) layout[c] = c;
  layout[' '] = 0x20;
  layout['\r'] = 0x0D;
}

std::int16_t FakeKeyboard::KeyScan(char character, KeyboardLayout keys) {
  // Looked up with find, so asking about an unknown layout does not add an empty one.
  const auto known = layouts.find(keys);
  if (known == layouts.end()) return -1;
  const auto it = known->second.find(character);
  return it == known->second.end() ? -1 : it->second;
}

void FakeKeyboard::Send(const KeyEvent& event) {
  steps.push_back({false, event, 0});
  if (afterSend) afterSend();
}

bool FakeSaveAsDialog::Ask(const SaveAsRequest& request, std::string& chosenPath) {
  requests.push_back(request);
  if (whileOpen) whileOpen();
  if (!choice) return false;
  chosenPath = *choice;
  return true;
}

bool FakeFolderBrowser::Ask(WindowHandle owner, const std::string& title, std::string& chosenPath) {
  requests.push_back({owner, title});
  if (whileOpen) whileOpen();
  if (!choice) return false;
  chosenPath = *choice;
  return true;
}

void FakeDialogControls::SetText(int id, const std::string& text) {
  controls[id].text = text;
  // Called after the text is stored, so a handler reading the field gets the new text. It comes
  // even when the text is unchanged, and a handler that sets an edit field re-enters here.
  if (id >= 301 && id <= 305 && notify) notify(id);
}

void FakeDialogControls::SetSpinRange(int id, int lowest, int highest) {
  controls[id].spinLowest = lowest;
  controls[id].spinHighest = highest;
}

int FakeProgramShell::ShowSettingsDialog(ProgramContext& context) {
  calls.push_back("settings dialog");
  return settingsDialog ? settingsDialog(context) : kSettingsConfirmed;
}

int FakeProgramShell::ShowReceiveWindow(ProgramContext& context) {
  calls.push_back("receive window");
  if (receiveWindow) receiveWindow(context);
  return kReceiveWindowResult;
}

DriveFolder::DriveFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tallyport-drives-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern must be writable and then holds the real
  // folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  host_ = pattern;
  std::filesystem::create_directory(host_ + "/C");
  SetDriveFolder(host_);
}

DriveFolder::~DriveFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(host_, ignored);
  SetDriveFolder(".");
}

void DriveFolder::MakeDirectory(const std::string& windowsPath) const {
  std::filesystem::create_directories(HostPath(windowsPath));
}

void DriveFolder::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
  // Replaces earlier content; the parent folder must already exist.
  std::ofstream(HostPath(windowsPath), std::ios::binary) << bytes;
}

std::string DriveFolder::ReadFile(const std::string& windowsPath) const {
  std::ifstream in(HostPath(windowsPath), std::ios::binary);
  // A file that cannot be opened reads as empty; Exists tells the two apart.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool DriveFolder::Exists(const std::string& windowsPath) const {
  return std::filesystem::exists(HostPath(windowsPath));
}

std::vector<std::string> DriveFolder::List(const std::string& windowsPath) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath(windowsPath)))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
