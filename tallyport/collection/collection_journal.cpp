/*
 * Adds a row about a finished run to the journal of the month. JournalRunEnd first drops the runs
 * that get no row, then derives code and text from the way the run ended, and last joins the
 * fields and passes them to AppendJournalLine. The helpers above it turn the settings and the
 * tally into the text of single columns.
 */
#include "collection_journal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "error_report.h"
#include "errors.h"
#include "files.h"
#include "journal.h"
#include "local_time.h"
#include "output.h"

// The names stand in the same order as the values of fields in JournalRunEnd; a column added to
// one needs its place in the other.
const char kJournalHeader[] =
    "début;fin;interface;port;mode;fichier;enregistrés;acquittés;code;texte;perdus;interrompu\r\n";

namespace {

std::string Stamp(const LocalTime& t) { return journal::Date(t.year, t.month, t.day, t.hour, t.minute, t.second); }

std::string PortName(const CollectorSettings& settings, const RunTally& tally) {
  if (settings.interfaceType == InterfaceType::ModemTapi) return "TAPI line " + std::to_string(tally.lineDevice);
  return "COM" + std::to_string(settings.comPort);
}

std::string OutputName(const CollectorSettings& settings, const RunTally& tally) {
  if (settings.saveMode == SaveMode::KeyboardEmulation) return "clavier";
  // The output is opened at the terminal's "ACK\r" (AutoFileName names it then).
  return tally.readAccepted ? OutputPath(settings.directory, tally.fileName) : std::string();
}

// The text of `code`, with the record's number where it has one.
std::string CodeText(std::int32_t code, std::int32_t record) {
  const char* text = ErrorText(code);
  // A code without a text leaves the column empty.
  if (!text) return {};
  char filled[128];
  // The error text is itself the format, and record fills its %d; a text without one ignores the
  // number. Anything beyond 127 characters is cut off.
  std::snprintf(filled, sizeof filled, text, record);
  return filled;
}

// Kept numbers joined by ", " (a French spreadsheet reads "2,5" as a
// number), then how many more there were.
std::string SkippedRecords(const RunTally& tally) {
  // skippedCount may run past the kMostSkipped numbers that were kept, so it cannot bound the loop
  // by itself. With three more counted than kept, the list ends in " and 3 more".
  const std::int32_t kept = std::min(tally.skippedCount, CollectionState::kMostSkipped);
  std::string list;
  for (std::int32_t i = 0; i < kept; ++i) list += (i ? ", " : "") + std::to_string(tally.skipped[i]);
  if (tally.skippedCount > kept) list += " and " + std::to_string(tally.skippedCount - kept) + " more";
  return list;
}

}  // namespace

void JournalRunEnd(const std::string& programDirectory, const CollectorSettings& settings, const RunTally& tally,
                   const RunEnding& ending) {
  if (!tally.readSent) return;
  if (programDirectory.empty()) return;  // nowhere beside the program (tests of other parts)
  if (settings.keepOnline && ending.kind == RunEnding::Completed && tally.recordCount == 0) return;
  std::string code, text;
  if (ending.kind == RunEnding::Completed) {
    code = "0";
  } else if (ending.kind == RunEnding::Failed) {
    code = std::to_string(ending.code);
    // For kRecordSkipped the text names the first record lost, otherwise the one that was cut.
    text = CodeText(ending.code, ending.code == errors::kRecordSkipped ? tally.skipped[0] : tally.cutRecord);
  } else if (tally.cutRecord > 0) {
    // Neither completed nor failed, but a record was cut: its reason and number go into the row in
    // place of "Aborted".
    code = std::to_string(tally.cutReason);
    text = CodeText(tally.cutReason, tally.cutRecord);
  } else {
    text = "Aborted";
  }
  // Read once, so that the end time in the row and the month in the file name agree. A run begun
  // on 31 December and ended after midnight goes into the January file.
  const LocalTime ended = localClock->Now();
  const std::vector<std::string> fields = {
      Stamp(tally.started),
      Stamp(ended),
      InterfaceNames()[static_cast<std::size_t>(settings.interfaceType)],
      PortName(settings, tally),
      SaveModeNames()[static_cast<std::size_t>(settings.saveMode)],
      OutputName(settings, tally),
      std::to_string(tally.recordCount),
      std::to_string(tally.acknowledgedCount),
      code,
      text,
      SkippedRecords(tally),
      tally.cutRecord > 0 ? std::to_string(tally.cutRecord) : std::string(),
  };
  const std::string path = programDirectory + "\\" + journal::FileName(kJournalPrefix, ended.year, ended.month);
  AppendJournalLine(path, kJournalHeader, journal::Line(fields));
}
