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
bool EnterDirectory(WindowHandle owner, std::string& directory) {
  if (ChangeCurrentDirectory(directory)) return true;
  if (ReportError(owner, errors::kCreateDirectoryQuestion) != kAnswerYes) return false;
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

}  // namespace

bool HasForbiddenFileNameCharacter(const std::string& fileName) {
  for (const char c : fileName)
    if (c >= 1 && c <= 31) return true;
  return fileName.find_first_of("\\\"/*:?<>|") != std::string::npos;
}

int CheckOutputPath(WindowHandle owner, std::string& directory, std::string* fileName) {
  if (settings.saveMode != SaveMode::AutoFileName && (!fileName || fileName->empty())) return 0;

  const std::string before = CurrentDirectory();
  const bool entered = EnterDirectory(owner, directory);
  ChangeCurrentDirectory(before);
  if (!entered) return 0;

  // AutoFileName: named at every collection, with room left for the name.
  if (!fileName || fileName->empty()) return directory.size() + 1 + kGeneratedNameLength <= kMaxPath ? 1 : 0;
  if (HasForbiddenFileNameCharacter(*fileName)) return 0;
  SettleExtension(*fileName);
  return directory.size() + fileName->size() + 1 <= kMaxPath ? 1 : 0;
}
