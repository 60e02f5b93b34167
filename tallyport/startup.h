#pragma once
// The collector from its start to its end. It has no main window: the
// settings come from Tallyport.ini or the command line, then the settings
// dialog and the receive window take turns until the user cancels the
// dialog, or, when the dialog is not to be shown, after one receive window.

#include <cstddef>
#include <string>
#include <string_view>

#include "run_ending.h"

// A command line this long or longer ends the program at once, silently.
constexpr std::size_t kCommandLineTooLong = 360;

// The program's exit code, for whatever started it (a scheduled collection
// tests it): 0 when the last run completed or the user cancelled the
// settings dialog, 2 when the user aborted the last run, 1 for a command line
// that is too long, otherwise the error code that ended the last run without
// its sign (207 after "Time out!!").
constexpr int kExitCompleted = 0;
constexpr int kExitCommandLineTooLong = 1;
constexpr int kExitAborted = 2;
int ExitCodeFor(const RunEnding& ending);

// What follows the program name and the blanks behind it in a full command
// line, quotation marks kept.
std::string ArgumentsText(std::string_view commandLine);

// Runs the program on its arguments text. Returns its exit code.
int RunTallyport(std::string_view arguments);
