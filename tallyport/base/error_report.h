#pragma once
// Reports an error code to the user: a message box, or, for the errors of a
// running collection when messages are switched off (showErrors 0), a log
// file of its own in the output directory. Runs on the user-interface
// thread; the receiver thread hands its codes to the receive window.

#include <cstdint>
#include <string>
#include <string_view>

#include "window_handle.h"

// Where reports go: message boxes, or, with showErrors off, a log file in
// `directory` for the errors of a running collection. The caller takes both
// from the settings it works with.
struct ErrorReporting {
  bool showErrors = true;
  std::string directory;
};

// The text shown for a code; nullptr for a code without one (-109, -209, or
// one that is not in the table). The texts of errors::kRecordCut and
// errors::kFocusMoved and errors::kRecordSkipped are formats with the %d of
// the record's number.
const char* ErrorText(std::int32_t code);

// Shows or logs `code` with `owner` (or no window) as the message box's owner.
// Returns the button chosen (kAnswerYes, kAnswerNo) for the question
// errors::kCreateDirectoryQuestion, else 0.
std::int32_t ReportError(WindowHandle owner, std::int32_t code, const ErrorReporting& to);

// Shows or logs, as ReportError does, the record `record` (counted from 1
// in its run) that the run's end left typed in part (errors::kRecordCut:
// the user removes what of it reached the window) or not at all
// (errors::kFocusMoved): `code`'s text with that number.
void ReportCutRecord(WindowHandle owner, std::int32_t code, std::int32_t record, const ErrorReporting& to);

// Shows or logs, as ReportError does, the record `record` (counted from 1
// in its run) that the terminal no longer had when it was asked for it.
void ReportSkippedRecord(WindowHandle owner, std::int32_t record, const ErrorReporting& to);

// Shows or logs a time-out as ReportError does. A log of a run that stored
// records says how many ("Time out!! 12 records stored."): after the last
// record it tells a lost "OVER\r" from a terminal that fell silent.
void ReportTimeOut(WindowHandle owner, std::int32_t recordsStored, const ErrorReporting& to);

// Writes `text`, and nothing else, to a new directory\ErrYYYYMMDDhhmmss.log
// (local time); when a log of the same second exists, to the first free of
// ErrYYYYMMDDhhmmss_2.log up to _99. Does nothing when the name would be
// longer than 260 characters or no file can be created.
void WriteErrorLog(std::string_view directory, std::string_view text);
