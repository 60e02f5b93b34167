#pragma once
// Record output: where the records of a collection go (a file in one of four
// save modes, or keystrokes), how each record is finished with CR and LF,
// and what happens to the output file when the collection has completed.
//
// Order within one collection: OpenOutputFile when the terminal accepts the
// request to read; EmitRecord for every accepted record, before it is
// acknowledged; the collection's clean-up closes the file; FinishOutput
// only when the terminal has signalled the end of its data. The first two
// run on the receiver thread, FinishOutput and ChooseOutputFile on the
// user-interface thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"
#include "local_time.h"
#include "settings.h"
#include "window_handle.h"

// What one collection writes to: its output file, closed by the run's
// clean-up (file.Close(), which tolerates a closed file), the window its
// records are typed into, and the file's name.
struct RunOutput {
  FileHandle file;
  // The window in front when the first record was typed; 0 before. Written
  // by the receiver thread.
  std::uintptr_t typingTarget = 0;
  // Without directory: the settings' name, or the one AutoFileName made.
  std::string fileName;
};

// Opens directory\fileName into `file` as `saveMode` says. Returns 1, or
// errors::kCreateFile (Overwrite, AutoFileName) or errors::kOpenFile (Append,
// AutoAppend), or errors::kNotDiskFile when what opened is no file on a disk
// (a device such as NUL, a pipe), which is closed again. Overwrite
// truncates, unless the last Overwrite collection into the file did not
// complete: its records are kept and the run goes on at the end. The mark
// that says so is the file named path + kUnfinishedMarkSuffix, made before
// the first record and removed by FinishOutput, so it outlives a crash and
// the program; Overwrite fails when it cannot make it. Append and AutoAppend
// continue at the end; AutoFileName creates a new file under a name made
// from the local time and stores that name in `fileName`;
// KeyboardEmulation opens nothing.
std::int32_t OpenOutputFile(FileHandle& file, SaveMode saveMode, const std::string& directory, std::string& fileName);
// The output file's path, as OpenOutputFile opens it.
std::string OutputPath(const std::string& directory, const std::string& fileName);

// The name AutoFileName tries as `variant` (0 the first, up to 10): year's
// last digit, month 1..9 A B C, day, hour, the tens of the minute, then the
// units of the minute moved on by `variant` (digits, then A, B, ...), ".TXT".
std::string GeneratedFileName(const LocalTime& t, int variant);

// Finishes the record with CR (addReturn) and LF (addLineFeed), then types it
// (KeyboardEmulation, charDelay) or writes it to output.file and flushes it
// to the disk, as `settings` say.
// Returns 1 only once the whole record has been typed, pauses included, or
// is on the disk; otherwise errors::kWriteFile when fewer bytes were written
// than given or the file could not be flushed, and for a typed record
// errors::kFocusMoved when the window in front is not the one the
// collection's first record was typed into, or is none or one of ours
// (nothing typed), errors::kTypingRefused when it belongs to an elevated
// program (nothing typed), errors::kRecordCut when `typing` was cleared after
// some of its keys had gone out, errors::kRecordNotTyped when before any (see
// TypeRecord). A record not typed whole must not be acknowledged.
std::int32_t EmitRecord(RunOutput& output, const CollectorSettings& settings, const std::uint8_t* data,
                        std::size_t length, const std::atomic<bool>& typing);

// After a completed collection under `settings` into `fileName` (its file
// closed): clears Overwrite's mark of an unfinished collection; with
// viewData on and keepOnline off, offers to show the file (or says no data
// came); a file left empty by a collection without records is deleted.
// `records`: how many the collection accepted.
void FinishOutput(WindowHandle owner, const CollectorSettings& settings, const std::string& fileName,
                  std::int32_t records);

// The Save As dialog for the output file, starting at `directory` (or the
// current directory when that does not exist) with `fileName`. Returns 1 with
// both replaced by the user's choice, 0 when cancelled (both unchanged).
int ChooseOutputFile(WindowHandle owner, std::string& directory, std::string& fileName);
