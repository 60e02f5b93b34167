#pragma once
// The collector from its start to its end. It has no main window: the
// settings come from Tallyport.ini or the command line, then the settings
// dialog and the receive window take turns until the user cancels the
// dialog, or, when the dialog is not to be shown, after one receive window.

#include <cstddef>
#include <string>
#include <string_view>

// A command line this long or longer ends the program at once, silently.
constexpr std::size_t kCommandLineTooLong = 360;

// What follows the program name and the blanks behind it in a full command
// line, quotation marks kept.
std::string ArgumentsText(std::string_view commandLine);

// Runs the program on its arguments text. Returns the exit code, always 0.
int RunTallyport(std::string_view arguments);
