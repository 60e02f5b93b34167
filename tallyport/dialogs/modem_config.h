#pragma once
// The settings dialog's "&Modem config" button: with two or more data-modem
// lines the user chooses one (over `owner`), then the line's own
// configuration dialog opens; its failure is reported as -302. TAPI is shut
// down again at the end.

#include "window_handle.h"

void ConfigureModem(WindowHandle owner);
