#include "startup.h"

#include "error_report.h"
#include "errors.h"
#include "files.h"
#include "output_path.h"
#include "program_shell.h"
#include "settings.h"
#include "tapi_line.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Settles the record once the settings are read: no keep-online for Append,
// and the path field split as the save mode uses it.
void SettleSettings() {
  if (settings.saveMode == SaveMode::Append) settings.keepOnline = 0;
  switch (settings.saveMode) {
    case SaveMode::Overwrite:
    case SaveMode::Append:
    case SaveMode::AutoAppend:
      SplitPathToken(settings.pathToken, true);
      break;
    case SaveMode::AutoFileName:
      SplitPathToken(settings.pathToken, false);
      break;
    case SaveMode::KeyboardEmulation:
      break;  // directory and file name stay empty
  }
}

// Checks the output path before a collection, on copies: the record takes the
// directory's full path and the settled file name only when they pass.
bool OutputPathUsable() {
  if (settings.saveMode == SaveMode::KeyboardEmulation) return true;
  std::string directory = settings.directory;
  std::string fileName = settings.fileName;
  if (!CheckOutputPath(nullptr, directory, &fileName)) {
    ReportError(nullptr, errors::kInvalidPath, ErrorReportingOf(settings));
    lastRunEnding = {RunEnding::Failed, errors::kInvalidPath};  // the collection could not start
    return false;
  }
  settings.directory = directory;
  settings.fileName = fileName;
  return true;
}

// Returns the exit code.
int Collect() {
  // The dialog is offered before every collection when the settings file asks
  // for it; a command line gives exactly one collection.
  const auto interactive = [] { return settings.alwaysShowDialog && !settings.fromCommandLine; };
  for (;;) {
    // A dialog that could not be shown ends the program like Cancel: going on
    // would collect again and again without the user's say.
    if (interactive() && programShell->ShowSettingsDialog() != kSettingsConfirmed) return kExitCompleted;
    if (!OutputPathUsable()) break;
    programShell->ShowReceiveWindow();
    if (!interactive()) break;
  }
  return ExitCodeFor(lastRunEnding);
}

}  // namespace

int ExitCodeFor(const RunEnding& ending) {
  switch (ending.kind) {
    case RunEnding::None:
    case RunEnding::Completed:
      return kExitCompleted;
    case RunEnding::Aborted:
      return kExitAborted;
    case RunEnding::Failed:
      return -ending.code;
  }
  return kExitCompleted;
}

std::string ArgumentsText(std::string_view commandLine) {
  std::size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t close = commandLine.find('"', 1);
    i = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
  }
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  return std::string(commandLine.substr(i));
}

int RunTallyport(std::string_view arguments) {
  programShell->LoadProgramIcon();
  ResetSettings();
  ResetTapiState();
  lastRunEnding = RunEnding{};
  programDirectory = ProgramDirectoryFromExecutable();
  ChangeCurrentDirectory(programDirectory);
  int exitCode = kExitCommandLineTooLong;
  if (arguments.size() < kCommandLineTooLong) {
    if (arguments.empty()) {
      ReadSettingsFile();
    } else {
      SettingsFromCommandLine(arguments);
    }
    SettleSettings();
    exitCode = Collect();
  }
  programShell->ReleaseProgramIcon();
  return exitCode;
}
