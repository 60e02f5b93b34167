#pragma once
// The settings record of the collector, its settings file and command line.
// The program's record is in its context (program_context.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error_report.h"
#include "files.h"

enum class SaveMode : std::uint8_t {
  Overwrite = 0,
  Append = 1,
  KeyboardEmulation = 2,
  AutoFileName = 3,
  AutoAppend = 4,
};

enum class InterfaceType : std::uint8_t {
  SerialOrIrda = 0,
  CradleIr = 1,
  ModemTapi = 2,
  ModemCom = 3,
};

// The names of the save modes and of the interfaces as the settings dialog
// lists them, in the order of their values.
const std::vector<std::string>& SaveModeNames();
const std::vector<std::string>& InterfaceNames();

// The modems wait for the terminal's call and pace their reads more slowly.
constexpr bool IsModemInterface(InterfaceType type) {
  return type == InterfaceType::ModemTapi || type == InterfaceType::ModemCom;
}

// Bytes of one line, record or message kept; the rest of a longer one is dropped.
constexpr int kLineCapacity = 1025;

struct CollectorSettings {
  std::string directory;  // no trailing backslash except a drive root's (C:\)
  std::string fileName;   // without directory
  SaveMode saveMode = SaveMode::Overwrite;
  InterfaceType interfaceType = InterfaceType::SerialOrIrda;
  std::int32_t comPort = 1;    // 1..255, 1 is COM1
  std::uint8_t baudIndex = 0;  // 0 = 115200, 1 = 57600, 2 = 38400, 3 = 19200, 4 = 9600
  std::uint8_t addReturn = 1;
  std::uint8_t addLineFeed = 1;
  std::uint8_t showErrors = 1;
  std::uint8_t viewData = 1;
  std::uint8_t alwaysShowDialog = 1;
  std::uint8_t keepOnline = 0;
  std::int32_t pollingTime = 2;  // seconds, 1..999
  std::int32_t charDelay = 2;    // milliseconds, 0..255
  std::uint8_t fromCommandLine = 0;
  std::string pathToken;  // first field of the settings text, blanks removed

  bool operator==(const CollectorSettings&) const = default;
};

// Where the errors reported under `s` go.
inline ErrorReporting ErrorReportingOf(const CollectorSettings& s) { return {s.showErrors != 0, s.directory}; }

// The settings file beside the program in `programDirectory`.
std::string SettingsPathIn(const std::string& programDirectory);

// Settings-file defaults, then the content of the settings file at
// `settingsPath` (its first kSettingsFileRead bytes, up to a zero byte). A
// missing file leaves the defaults.
constexpr std::size_t kSettingsFileRead = 359;
CollectorSettings ReadSettingsFile(const std::string& settingsPath);

// Command-line defaults (fromCommandLine set), then the command-line text:
// what follows the program name and its blanks, quotation marks kept. Only
// its first kSettingsFileRead characters are used.
CollectorSettings SettingsFromCommandLine(std::string_view text);

// Fills the fields of `s` from the settings text; fields it does not reach,
// and fields whose value is out of range, keep their values. The first field
// runs to the first comma (s.fromCommandLine) or CR (settings file); the
// others are separated by any run of commas, CRs and LFs.
void ParseSettingsText(CollectorSettings& s, std::string_view text);

// The settings text in its written form: 13 lines ended by CR LF. Line 1 is
// directory\fileName for Overwrite, Append and AutoAppend, and directory
// alone for AutoFileName and KeyboardEmulation.
std::string FormatSettingsText(const CollectorSettings& s);

// Creates or truncates the file at `settingsPath` and writes exactly `text`.
// A failure is not reported: the settings stay in effect for this run.
void SaveSettings(const std::string& settingsPath, std::string_view text);

// The token without its leading and trailing spaces (0x20 only). A token
// longer than `limit` is first cut to limit - 2 characters. Never removes
// the last remaining character, so a token of blanks gives one blank.
std::string TrimBlanks(std::string_view source, std::size_t limit);

// Resolves the special directory texts against the current directory:
// "\\" its parent (but never up to the drive root), ".\" the current
// directory, "\" the root of its drive. Any other text loses a trailing
// backslash unless that follows a colon (C:\).
std::string NormalizeDirectoryText(std::string_view text);

// Sets s.directory, and with withFileName also s.fileName, from the path
// field of the settings text. An empty token means the current directory.
void SplitPathToken(CollectorSettings& s, std::string_view token, bool withFileName);
