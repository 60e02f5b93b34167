// Tallyport's settings text, from the settings file beside the program, the
// command line, or the text itself; then the path field split as the save
// mode uses it. Byte 0 chooses the source (0 text, 1 file, 2 command line).
// Properties: every field in its range after parsing and after the split;
// the written form is a fixed point (text, record, written text, record,
// written text: the two written texts are the same).

#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"
#include "fuzz_support.h"
#include "output_path.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace {

void CheckRanges(const CollectorSettings& s) {
  FUZZ_CHECK(static_cast<int>(s.interfaceType) <= 3);
  FUZZ_CHECK(static_cast<int>(s.saveMode) <= 4);
  FUZZ_CHECK(s.comPort >= 1 && s.comPort <= 255);
  FUZZ_CHECK(s.baudIndex <= 4);
  for (std::uint8_t flag : {s.addReturn, s.addLineFeed, s.showErrors, s.viewData, s.alwaysShowDialog, s.keepOnline})
    FUZZ_CHECK(flag <= 1);
  FUZZ_CHECK(s.pollingTime >= 1 && s.pollingTime <= 999);
  FUZZ_CHECK(s.charDelay >= 0 && s.charDelay <= 255);
  FUZZ_CHECK(s.fileName.find('\\') == std::string::npos);
}

// The path field split as start-up does for the save mode.
void Split(CollectorSettings& settings) {
  switch (settings.saveMode) {
    case SaveMode::KeyboardEmulation:
      break;
    case SaveMode::AutoFileName:
      SplitPathToken(settings, settings.pathToken, false);
      break;
    default:
      SplitPathToken(settings, settings.pathToken, true);
      break;
  }
  CheckRanges(settings);
}

// The written form read back as the settings file, then written again.
std::string ReadBackAndWrite(const std::string& written) {
  CollectorSettings settings;
  ParseSettingsText(settings, written);
  CheckRanges(settings);
  Split(settings);
  return FormatSettingsText(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testsupport::DriveFolder drives;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string programDirectory = "C:\\Tallyport";
  FUZZ_CHECK(ChangeCurrentDirectory("C:\\") && (DirectoryExists(programDirectory) || MakeDirectory(programDirectory)));
  FUZZ_CHECK(ChangeCurrentDirectory(programDirectory));
  CollectorSettings settings;
  switch (data[0] % 3) {
    case 0:
      ParseSettingsText(settings, text);
      break;
    case 1:
      FUZZ_CHECK(WriteWholeFile(SettingsPathIn(programDirectory), text));
      settings = ReadSettingsFile(SettingsPathIn(programDirectory));
      break;
    default:
      settings = SettingsFromCommandLine(text);
      break;
  }
  CheckRanges(settings);
  Split(settings);

  // A path with a line end cannot be written in the settings file, and is
  // refused before anything is saved: by the name check, or because Windows
  // has no directory whose name holds a control character.
  const auto hasLineEnd = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  if (hasLineEnd(settings.fileName)) FUZZ_CHECK(HasForbiddenFileNameCharacter(settings.fileName));
  if (hasLineEnd(settings.fileName) || hasLineEnd(settings.directory)) return 0;
  const std::string first = ReadBackAndWrite(FormatSettingsText(settings));
  const std::string second = ReadBackAndWrite(first);
  FUZZ_CHECK(first == second);
  return 0;
}
