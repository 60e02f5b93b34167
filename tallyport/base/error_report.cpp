/*
 * Turns error codes into texts and sends each text to a message box or a log file. The reporting
 * functions look the text up with ErrorText, fill in a record number where needed and hand it to
 * ShowOrLog, which chooses the destination from showErrors and the code. WriteErrorLog then finds
 * an unused file name. ReportTimeOut goes straight to the log when it adds the count of stored
 * records.
 */
#include "error_report.h"

#include <cstdio>
#include <string>

#include "errors.h"
#include "files.h"
#include "local_time.h"
#include "message_box.h"

namespace {

struct ErrorEntry {
  std::int32_t code;
  const char* text;
};

// The texts with %d serve as snprintf formats with one 32-bit argument, so a reworded text must
// keep exactly that one placeholder.
constexpr ErrorEntry kErrorTable[] = {
    {errors::kInvalidValue, "Invalid value!!"},
    {errors::kCreateFile, "Failed to create the specific file!!"},
    {errors::kOpenFile, "Failed to open the specific file!!"},
    {errors::kWriteFile, "Failed to write data to the specific file!!"},
    {errors::kInvalidPath, "Invalid file name or path!!"},
    {errors::kInvalidDirectory, "Invalid directory!!"},
    {errors::kCreateDirectoryQuestion, "Path is inexistent !!\rDo you want to create a new directory?"},
    {errors::kRecordCut, "Record %d was only partly typed!!"},
    {errors::kTypingRefused, "Cannot type into a program run as administrator!!"},
    {errors::kFocusMoved, "Record %d was not typed: another window has the focus!!"},
    {errors::kNotDiskFile, "The specific file is not a file on a disk!!"},
    {errors::kOpenPort, "Failed to open the COM port!!"},
    {errors::kConfigureIr, "Unable to configure the IR device!!"},
    {errors::kStartReceiver, "Failed to initialize the COM port!"},
    {errors::kWritePort, "Failed to write the COM port!"},
    {errors::kOpenPortUnused, "Failed to open the COM port!!"},
    {errors::kCreateConnection, "Failed to create connection!!"},
    {errors::kTimeOut, "Time out!!"},
    {errors::kNoIncomingCall, "There is no incoming call!!"},
    {errors::kReadPort, "Failed to read the COM port!"},
    {errors::kRecordSkipped, "Record %d was lost: the terminal no longer had it!!"},
    {errors::kInitializeLine, "Failed to initialize line!"},
    {errors::kConfigureDevice, "Failed to configure device!"},
    {errors::kDeviceId, "Can't get the device ID!"},
    {errors::kAnswerCall, "Failed to create connection!!"},
};

constexpr int kMostLogsPerSecond = 99;

// The errors of a running collection that may go to the error log instead.
bool IsLoggable(std::int32_t code) {
  // A code outside this list, such as kOpenPort, gets a message box even when showErrors is off.
  return code == errors::kWriteFile || code == errors::kWritePort || code == errors::kReadPort ||
         code == errors::kTimeOut || code == errors::kRecordCut || code == errors::kTypingRefused ||
         code == errors::kFocusMoved || code == errors::kNotDiskFile || code == errors::kRecordSkipped;
}

std::int32_t ShowOrLog(WindowHandle owner, std::int32_t code, const char* text, const ErrorReporting& to) {
  if (!to.showErrors && IsLoggable(code)) {
    // The text must not be null here, as a string_view is made from it: a code added to IsLoggable
    // also needs an entry in kErrorTable.
    WriteErrorLog(to.directory, text);
    return 0;
  }
  // "Warring" is the caption users have always seen, and tests pin it: not a
  // typing slip to mend.
  if (code == errors::kCreateDirectoryQuestion)
    return ShowMessageBox(owner, text, "Warring", MessageButtons::YesNo, MessageIcon::Warning);
  // A code without a text is a slip of the caller; show its number rather than hide it.
  ShowMessageBox(owner, text ? std::string(text) : "Error " + std::to_string(code), "Error Message", MessageButtons::Ok,
                 MessageIcon::Warning);
  return 0;
}

}  // namespace

const char* ErrorText(std::int32_t code) {
  for (const ErrorEntry& e : kErrorTable) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

std::int32_t ReportError(WindowHandle owner, std::int32_t code, const ErrorReporting& to) {
  return ShowOrLog(owner, code, ErrorText(code), to);
}

void ReportCutRecord(WindowHandle owner, std::int32_t code, std::int32_t record, const ErrorReporting& to) {
  char text[96];
  // The code must have a text, since a null format is undefined. A text without %d, such as
  // kTypingRefused's, also works: snprintf ignores the extra argument.
  std::snprintf(text, sizeof text, ErrorText(code), record);
  ShowOrLog(owner, code, text, to);
}

void ReportSkippedRecord(WindowHandle owner, std::int32_t record, const ErrorReporting& to) {
  char text[80];
  std::snprintf(text, sizeof text, ErrorText(errors::kRecordSkipped), record);
  ShowOrLog(owner, errors::kRecordSkipped, text, to);
}

void ReportTimeOut(WindowHandle owner, std::int32_t recordsStored, const ErrorReporting& to) {
  // The count is added only for a log. With messages on, or with nothing stored, the plain text
  // takes the usual way.
  if (to.showErrors || recordsStored == 0) {
    ShowOrLog(owner, errors::kTimeOut, ErrorText(errors::kTimeOut), to);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s %d records stored.", ErrorText(errors::kTimeOut), recordsStored);
  WriteErrorLog(to.directory, text);
}

void WriteErrorLog(std::string_view directory, std::string_view text) {
  // Read once, so all the names tried below carry the same second.
  const LocalTime t = localClock->Now();
  // Each error keeps its own log: a later one of the same second takes the
  // first free suffix, _2, _3 and so on.
  for (int n = 1; n <= kMostLogsPerSecond; ++n) {
    char suffix[8] = "";
    // The first try has no suffix: at 14:07:09 on 5 March 2024 the names run
    // Err20240305140709.log, Err20240305140709_2.log and so on.
    if (n > 1) std::snprintf(suffix, sizeof suffix, "_%d", n);
    char name[64];
    std::snprintf(name, sizeof name, "\\Err%4d%02d%02d%02d%02d%02d%s.log", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, suffix);
    const std::string path = std::string(directory) + name;
    // Giving up at once loses nothing, because later suffixes are never shorter.
    if (path.size() > kMaxPath) return;
    FileHandle log;
    // CreateNew tests and creates in one step, so an existing log is not overwritten. Any other
    // failure, such as a missing directory, also moves on to the next suffix, and after the last
    // one the text is dropped silently.
    if (log.Open(path, FileCreation::CreateNew)) {
      log.Write(text.data(), text.size());
      return;
    }
  }
}
