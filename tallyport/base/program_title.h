#pragma once
// The collector's window title, also the caption of its end-of-run messages.
constexpr char kProgramTitle[] = "Tallyport  Ver 1.12";
