// Output paths and names as users type them: the path field split with and
// without a file name, the special directory texts, the check before a
// collection, and the names AutoFileName makes. Byte 0 chooses the save
// mode (0..4), byte 1 the time for the generated names.
// Property: a path the check accepts has a name that is not refused (no
// forbidden character, no device) and stays within the length limit; a
// generated name is a short, valid name.

#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"
#include "fuzz_support.h"
#include "local_time.h"
#include "output.h"
#include "output_path.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace {

void CheckGeneratedNames(std::uint8_t seed) {
  const LocalTime t{2000 + seed % 100, 1 + seed % 12, 1 + seed % 31, seed % 24, seed % 60, seed % 60};
  for (int variant = 0; variant <= 10; ++variant) {
    const std::string name = GeneratedFileName(t, variant);
    FUZZ_CHECK(name.size() == 12 && name.substr(8) == ".TXT");
    FUZZ_CHECK(!IsRefusedFileName(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testsupport::DriveFolder drives;
  static testsupport::FakeMessageBoxes boxes;  // "No": no directory is made
  if (size < 2) return 0;
  CheckGeneratedNames(data[1]);
  const std::string_view token(reinterpret_cast<const char*>(data + 2), size - 2);
  FUZZ_CHECK(ChangeCurrentDirectory("C:\\"));

  const std::string normalized = NormalizeDirectoryText(token);
  FUZZ_CHECK(normalized.size() <= token.size() || token == "\\\\" || token == ".\\" || token == "\\");

  CollectorSettings settings;
  settings.saveMode = static_cast<SaveMode>(data[0] % 5);
  const bool withFileName = settings.saveMode != SaveMode::AutoFileName;
  SplitPathToken(settings, token, withFileName);
  FUZZ_CHECK(settings.fileName.find('\\') == std::string::npos);

  std::string directory = settings.directory, fileName = settings.fileName;
  if (CheckOutputPath(nullptr, settings, directory, &fileName)) {
    FUZZ_CHECK(!IsRefusedFileName(fileName));
    FUZZ_CHECK(directory.size() + fileName.size() + 1 <= kMaxPath);
    FUZZ_CHECK(!fileName.empty() || settings.saveMode == SaveMode::AutoFileName);
  }
  boxes.shown.clear();
  return 0;
}
