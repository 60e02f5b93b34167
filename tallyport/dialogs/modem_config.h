#pragma once
// The settings dialog's "&Modem config" button: with two or more data-modem
// lines the user chooses one (over `owner`, starting at `chosenLine`, which
// takes the choice), then the line's own configuration dialog opens; its
// failure is reported as `reporting` says, as -302. TAPI is shut down again
// at the end.

#include <cstdint>

#include "error_report.h"
#include "window_handle.h"

void ConfigureModem(WindowHandle owner, std::int32_t& chosenLine, const ErrorReporting& reporting);
