#include "output_path.h"

#include <cctype>

#include "error_report.h"
#include "errors.h"
#include "files.h"
#include "message_box.h"
#include "settings.h"

namespace {

constexpr std::size_t kGeneratedNameLength = sizeof "7C311425.TXT" - 1;  // see GeneratedFileName

// Makes `directory` current, offering to create it when it is missing; on
// creation the caller's text becomes the directory's full path. The caller
// restores the current directory.
bool EnterDirectory(WindowHandle owner, const ErrorReporting& reporting, std::string& directory) {
  if (ChangeCurrentDirectory(directory)) return true;
  if (ReportError(owner, errors::kCreateDirectoryQuestion, reporting) != kAnswerYes) return false;
  if (!MakeDirectory(directory) || !ChangeCurrentDirectory(directory)) return false;
  directory = CurrentDirectory();
  return true;
}

bool StartsWithTxt(const std::string& text) {
  static constexpr char kTxt[] = "txt";
  if (text.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kTxt[i]) return false;
  }
  return true;
}

// ".txt" for a name without extension; an extension that begins with "txt" is
// cut behind those three letters; any other stays.
void SettleExtension(std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) {
    fileName += ".txt";
  } else if (StartsWithTxt(fileName.substr(dot + 1))) {
    fileName.resize(dot + 4);
  }
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows takes the part of a name before its first dot, blanks behind it
// dropped, for a device when it is one of these: NUL.txt and "nul .log" are
// the null device. COM and LPT count the superscripts 1, 2, 3 of
// Windows-1252 as digits too.
bool NamesADevice(const std::string& fileName) {
  std::string base = fileName.substr(0, fileName.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = AsciiUpper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const char digit = base[3];
  return (digit >= '0' && digit <= '9') || digit == '\xB9' || digit == '\xB2' || digit == '\xB3';
}

}  // namespace

bool HasForbiddenFileNameCharacter(const std::string& fileName) {
  for (const char c : fileName)
    if (c >= 1 && c <= 31) return true;
  return fileName.find_first_of("\\\"/*:?<>|") != std::string::npos;
}

bool IsRefusedFileName(const std::string& fileName) {
  if (HasForbiddenFileNameCharacter(fileName) || NamesADevice(fileName)) return true;
  return !fileName.empty() && (fileName.back() == '.' || fileName.back() == ' ');
}

int CheckOutputPath(WindowHandle owner, const CollectorSettings& s, std::string& directory, std::string* fileName) {
  if (s.saveMode != SaveMode::AutoFileName && (!fileName || fileName->empty())) return 0;

  const std::string before = CurrentDirectory();
  const bool entered = EnterDirectory(owner, ErrorReportingOf(s), directory);
  ChangeCurrentDirectory(before);
  if (!entered) return 0;

  // AutoFileName: named at every collection, with room left for the name.
  if (!fileName || fileName->empty()) return directory.size() + 1 + kGeneratedNameLength <= kMaxPath ? 1 : 0;
  if (IsRefusedFileName(*fileName)) return 0;
  SettleExtension(*fileName);
  const std::size_t mark = s.saveMode == SaveMode::Overwrite ? sizeof kUnfinishedMarkSuffix - 1 : 0;
  return directory.size() + fileName->size() + 1 + mark <= kMaxPath ? 1 : 0;
}
