#pragma once
// The check of the output directory and file name that precedes every
// collection and every confirmed settings dialog.

#include <string>

#include "settings.h"
#include "window_handle.h"

// Returns 1 when directory\fileName is usable in the save mode of `s`, else
// 0. `fileName` may be null or empty only in AutoFileName mode (the name is
// made at every collection); then only the directory is checked. A name
// IsRefusedFileName refuses fails. In Overwrite mode the path leaves room for
// the mark of an unfinished collection beside the file (kUnfinishedMarkSuffix).
//
// A directory that cannot be made current is offered for creation (one
// level: its parent must exist) with the question owned by `owner` and shown
// as `s` reports errors; once created, `directory` becomes its full path. A
// name without a dot gains ".txt", and one whose extension begins with "txt"
// in any case is cut behind those letters (data.TXT1 becomes data.TXT). The
// current directory is the same after the call as before.
int CheckOutputPath(WindowHandle owner, const CollectorSettings& s, std::string& directory, std::string* fileName);

// True when `fileName` holds a character no file name may hold:
// \ / " * : ? < > | and the control characters 1 to 31 (a CR or LF would also
// break the line of the settings file that holds the name).
bool HasForbiddenFileNameCharacter(const std::string& fileName);

// True when `fileName` is not a name Windows gives a file of its own: it
// holds a forbidden character (above), names a device (CON, CONIN$,
// CONOUT$, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9, in any case and with any
// extension: NUL.txt is the null device, which takes every record and
// stores none), or ends in a dot or a blank, which Windows drops (so "NUL "
// is NUL).
bool IsRefusedFileName(const std::string& fileName);

// Appended to the output file's path, the name of the file that marks the
// Overwrite collection into it as not completed (see OpenOutputFile).
constexpr char kUnfinishedMarkSuffix[] = ".incomplete";
