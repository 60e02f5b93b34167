#include "startup.h"

#include "error_report.h"
#include "errors.h"
#include "files.h"
#include "output_path.h"
#include "program_context.h"
#include "program_shell.h"
#include "settings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Settles the record once the settings are read: no keep-online for Append,
// and the path field split as the save mode uses it.
void SettleSettings(CollectorSettings& s) {
  if (s.saveMode == SaveMode::Append) s.keepOnline = 0;
  switch (s.saveMode) {
    case SaveMode::Overwrite:
    case SaveMode::Append:
    case SaveMode::AutoAppend:
      SplitPathToken(s, s.pathToken, true);
      break;
    case SaveMode::AutoFileName:
      SplitPathToken(s, s.pathToken, false);
      break;
    case SaveMode::KeyboardEmulation:
      break;  // directory and file name stay empty
  }
}

// Checks the output path before a collection, on copies: the record takes the
// directory's full path and the settled file name only when they pass.
bool OutputPathUsable(ProgramContext& context) {
  CollectorSettings& s = context.settings;
  if (s.saveMode == SaveMode::KeyboardEmulation) return true;
  std::string directory = s.directory;
  std::string fileName = s.fileName;
  if (!CheckOutputPath(nullptr, s, directory, &fileName)) {
    ReportError(nullptr, errors::kInvalidPath, ErrorReportingOf(s));
    context.lastRunEnding = {RunEnding::Failed, errors::kInvalidPath};  // the collection could not start
    return false;
  }
  s.directory = directory;
  s.fileName = fileName;
  return true;
}

// Returns the exit code.
int Collect(ProgramContext& context) {
  // The dialog is offered before every collection when the settings file asks
  // for it; a command line gives exactly one collection.
  const auto interactive = [&context] {
    return context.settings.alwaysShowDialog && !context.settings.fromCommandLine;
  };
  for (;;) {
    // A dialog that could not be shown ends the program like Cancel: going on
    // would collect again and again without the user's say.
    if (interactive() && programShell->ShowSettingsDialog(context) != kSettingsConfirmed) return kExitCompleted;
    if (!OutputPathUsable(context)) break;
    programShell->ShowReceiveWindow(context);
    if (!interactive()) break;
  }
  return ExitCodeFor(context.lastRunEnding);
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
  ProgramContext context;
  context.programDirectory = ProgramDirectoryFromExecutable();
  ChangeCurrentDirectory(context.programDirectory);
  int exitCode = kExitCommandLineTooLong;
  if (arguments.size() < kCommandLineTooLong) {
    if (arguments.empty()) {
      context.settingsPath = SettingsPathIn(context.programDirectory);
      context.settings = ReadSettingsFile(context.settingsPath);
    } else {
      context.settings = SettingsFromCommandLine(arguments);
    }
    SettleSettings(context.settings);
    exitCode = Collect(context);
  }
  programShell->ReleaseProgramIcon();
  return exitCode;
}
