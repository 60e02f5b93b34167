#pragma once
// The collection journal: one line for every run that reached the terminal
// (its line opened and a "READ\r" sent), in Tallyport-journal-AAAA-MM.csv
// beside the program, so that an unattended station keeps which run stored
// how many records and how each ended. A spreadsheet set up the French way
// opens it as it is (see journal.h). The receive window writes the line once
// the run is closed, before it tells the user anything, so a line is there
// even when nobody answers the message. Only the window's thread uses it.
//
// The columns, in this order:
//   début, fin        local date and time, "2026-12-18 10:02:03"
//   interface         as the settings dialog names it ("RS232 or IrDA")
//   port              "COM3", or "TAPI line 2"
//   mode              the save mode as the settings dialog names it
//   fichier           the output file the run opened; "clavier" for typed
//                     records; empty when the terminal never took the READ
//   enregistrés       records stored
//   acquittés         of them, those whose ACK went out to the terminal
//   code, texte       0 and nothing for a completed run; the error code and
//                     its text (%d filled in); nothing and "Aborted" for
//                     the user's Abort
//   perdus            the records the terminal no longer had: "2, 5"
//   interrompu        the record a stopped run left partly typed or not typed

#include <string>

#include "run_ending.h"
#include "run_state.h"
#include "settings.h"

constexpr char kJournalPrefix[] = "Tallyport-journal";
extern const char kJournalHeader[];

// The run under `settings` has ended as `ending`, its line closed and its
// receiver stopped, leaving `tally`: appends its line, if it reached the
// terminal, to the journal in `programDirectory` (none when that is empty).
// A run kept online that completed with nothing to tell (no record, none
// lost) writes none: a terminal left in its cradle would add a line every
// poll period. A journal that cannot be written is left, as an error log is:
// the collection goes on.
void JournalRunEnd(const std::string& programDirectory, const CollectorSettings& settings, const RunTally& tally,
                   const RunEnding& ending);
