#include "settings.h"

#include <climits>
#include <cstdint>

#include "files.h"

namespace {

constexpr std::size_t kTokenLimit = 261;
constexpr std::size_t kLongText = 312;      // texts this long or longer are cut ...
constexpr std::size_t kLongTextKept = 309;  // ... to this
constexpr std::size_t kFieldsKept = 260;    // of the text behind the path field

// The usual decimal conversion: leading white space, a sign, the leading
// digits; no digits give 0. Saturates instead of overflowing.
std::int64_t LeadingNumber(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::int64_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    if (value < INT_MAX) value = value * 10 + (token[i] - '0');
  }
  return negative ? -value : value;
}

// The digit that starts the token when it lies in lowest..highest, else -1.
int LeadingDigit(std::string_view token, char lowest, char highest) {
  if (token.empty() || token[0] < lowest || token[0] > highest) return -1;
  return token[0] - '0';
}

// Assigns token `index` (0 for line 2 of the written form) when it passes its test.
void TakeField(CollectorSettings& s, int index, std::string_view token) {
  const std::int64_t number = LeadingNumber(token);
  int digit;
  switch (index) {
    case 0:
      if ((digit = LeadingDigit(token, '1', '4')) >= 0) s.interfaceType = static_cast<InterfaceType>(digit - 1);
      break;
    case 1:
      if (number >= 1 && number <= 255) s.comPort = static_cast<std::int32_t>(number);
      break;
    case 2:
      if ((digit = LeadingDigit(token, '1', '5')) >= 0) s.baudIndex = static_cast<std::uint8_t>(digit - 1);
      break;
    case 3:
      if ((digit = LeadingDigit(token, '1', '5')) >= 0) s.saveMode = static_cast<SaveMode>(digit - 1);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
      std::uint8_t* flags[] = {&s.addReturn, &s.addLineFeed,      &s.showErrors,
                               &s.viewData,  &s.alwaysShowDialog, &s.keepOnline};
      if ((digit = LeadingDigit(token, '0', '1')) >= 0) *flags[index - 4] = static_cast<std::uint8_t>(digit);
      break;
    }
    case 10:
      if (number >= 1 && number <= 999) s.pollingTime = static_cast<std::int32_t>(number);
      break;
    case 11:
      if (number >= 0 && number <= 255) s.charDelay = static_cast<std::int32_t>(number);
      break;
  }
}

// The text cut at its first zero byte, as a C string would end there.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Cuts a path at its last backslash, keeping that backslash after a drive's colon (C:\).
std::string CutAtLastBackslash(std::string_view t) {
  const std::size_t last = t.rfind('\\');
  if (last == std::string_view::npos) return std::string(t);
  if (last > 0 && t[last - 1] == ':') return std::string(t.substr(0, last + 1));
  return std::string(t.substr(0, last));
}

bool IsSpecialDirectoryText(std::string_view text) { return text == "\\\\" || text == ".\\" || text == "\\"; }

// A directory of the record: no trailing backslash but a drive root's (C:\),
// nor trailing blank (Windows ignores those), a lone backslash being the root
// of the current drive. Otherwise what is written reads back as another
// directory ("C:\Data\\" as "C:\Data\", blanks trimmed from the path line).
std::string SettledDirectory(std::string directory) {
  while (directory.size() > 1 &&
         (directory.back() == ' ' || (directory.back() == '\\' && directory[directory.size() - 2] != ':')))
    directory.pop_back();
  return IsSpecialDirectoryText(directory) ? NormalizeDirectoryText(directory) : directory;
}

}  // namespace

const std::vector<std::string>& SaveModeNames() {
  static const std::vector<std::string> names = {"Overwrite", "Append", "Keyboard emulation", "Auto file name",
                                                 "Auto append"};
  return names;
}

const std::vector<std::string>& InterfaceNames() {
  static const std::vector<std::string> names = {"RS232 or IrDA", "Cradle-IR", "Modem - TAPI", "Modem - COM"};
  return names;
}

std::string SettingsPathIn(const std::string& programDirectory) { return programDirectory + "\\Tallyport.ini"; }

CollectorSettings ReadSettingsFile(const std::string& settingsPath) {
  CollectorSettings s;
  std::string text;
  if (ReadFileStart(settingsPath, kSettingsFileRead, text)) ParseSettingsText(s, UpToZero(text));
  return s;
}

CollectorSettings SettingsFromCommandLine(std::string_view text) {
  CollectorSettings s;
  s.viewData = 0;
  s.alwaysShowDialog = 0;
  s.fromCommandLine = 1;
  ParseSettingsText(s, UpToZero(text.substr(0, kSettingsFileRead)));
  return s;
}

void ParseSettingsText(CollectorSettings& s, std::string_view text) {
  if (text.size() >= kLongText) text = text.substr(0, kLongTextKept);
  const std::size_t separator = text.find(s.fromCommandLine ? ',' : '\r');
  if (separator == std::string_view::npos) return;
  s.pathToken = TrimBlanks(text.substr(0, separator), kTokenLimit);

  const std::string_view fields = text.substr(separator + 1, kFieldsKept);
  int index = 0;
  std::size_t start = 0;
  while (index < 12 && start < fields.size()) {
    std::size_t end = fields.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = fields.size();
    if (end > start) TakeField(s, index++, TrimBlanks(fields.substr(start, end - start), kTokenLimit));
    start = end + 1;
  }
}

std::string FormatSettingsText(const CollectorSettings& s) {
  std::string text = s.directory;
  if (s.saveMode == SaveMode::Overwrite || s.saveMode == SaveMode::Append || s.saveMode == SaveMode::AutoAppend) {
    // A drive root keeps its own backslash (C:\): a second one would make the
    // line longer than the path, and cut a long path when it is read back.
    if (text.empty() || text.back() != '\\') text += '\\';
    text += s.fileName;
  }
  const std::int32_t numbers[] = {static_cast<int>(s.interfaceType) + 1,
                                  s.comPort,
                                  s.baudIndex + 1,
                                  static_cast<int>(s.saveMode) + 1,
                                  s.addReturn,
                                  s.addLineFeed,
                                  s.showErrors,
                                  s.viewData,
                                  s.alwaysShowDialog,
                                  s.keepOnline,
                                  s.pollingTime,
                                  s.charDelay};
  text += "\r\n";
  for (const std::int32_t n : numbers) {
    text += std::to_string(n);
    text += "\r\n";
  }
  return text;
}

void SaveSettings(const std::string& settingsPath, std::string_view text) { WriteWholeFile(settingsPath, text); }

std::string TrimBlanks(std::string_view source, std::size_t limit) {
  if (source.empty()) return {};
  if (source.size() > limit) source = source.substr(0, limit >= 2 ? limit - 2 : 0);
  std::size_t end = source.size();
  while (end > 1 && source[end - 1] == ' ') --end;
  std::size_t begin = 0;
  while (begin + 1 < end && source[begin] == ' ') ++begin;
  return std::string(source.substr(begin, end - begin));
}

std::string NormalizeDirectoryText(std::string_view text) {
  if (text == "\\\\") {
    const std::string current = CurrentDirectory();
    const std::size_t last = current.rfind('\\');
    // A root (C:\) or a folder right under it (C:\Data) stays as it is.
    if (last == std::string::npos || last == 0 || current[last - 1] == ':') return current;
    return current.substr(0, last);
  }
  if (text == ".\\") return CurrentDirectory();
  if (text == "\\") return CurrentDirectory().substr(0, 3);
  if (!text.empty() && text.back() == '\\' && !(text.size() >= 2 && text[text.size() - 2] == ':'))
    return std::string(text.substr(0, text.size() - 1));
  return std::string(text);
}

void SplitPathToken(CollectorSettings& s, std::string_view token, bool withFileName) {
  if (token.empty()) {
    s.directory = CurrentDirectory();
    return;
  }
  const std::string t = IsSpecialDirectoryText(token) ? NormalizeDirectoryText(token) : std::string(token);
  if (withFileName) {
    const std::size_t last = t.rfind('\\');
    if (last == std::string::npos) {
      s.directory = CurrentDirectory();
      s.fileName = std::string(token);
      return;
    }
    s.fileName = t.substr(last + 1);
    s.directory = SettledDirectory(CutAtLastBackslash(t));
    return;
  }
  s.directory = SettledDirectory(t);
}
