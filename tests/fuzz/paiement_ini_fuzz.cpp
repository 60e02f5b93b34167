// paiement.ini: the port's settings read from any INI text (LoadSettings).
// Property: what was loaded, stored (over the same text, and into a new
// file), loads back the same.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "com_port.h"
#include "fuzz_support.h"
#include "ini_file.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "paiement-ini-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

auto Settings(const TComPort& port) {
  const bool custom = port.BaudRate() == TBaudRate::brCustom;
  return std::make_tuple(port.Port(), port.BaudRate(), custom ? port.CustomBaudRate() : 0, port.DataBits(),
                         port.StopBits(), port.Parity().Bits, port.FlowControl().FlowControl());
}

// A port of the window, named as the section it reads, loaded from `path`.
auto Loaded(const std::string& path) {
  TComponent owner(nullptr);
  auto* port = new TComPort(&owner);
  port->SetName("ComPort1");
  FUZZ_CHECK(port->LoadSettings(TStoreType::stIniFile, path));
  return Settings(*port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string ini = Folder() + "/paiement.ini", fresh = Folder() + "/new.ini";
  FUZZ_CHECK(WriteTextFile(ini, std::string(reinterpret_cast<const char*>(data), size)));
  std::filesystem::remove(fresh);

  TComponent owner(nullptr);
  auto* port = new TComPort(&owner);
  port->SetName("ComPort1");
  FUZZ_CHECK(port->LoadSettings(TStoreType::stIniFile, ini));
  const auto loaded = Settings(*port);

  FUZZ_CHECK(port->StoreSettings(TStoreType::stIniFile, ini));
  FUZZ_CHECK(Loaded(ini) == loaded);
  FUZZ_CHECK(port->StoreSettings(TStoreType::stIniFile, fresh));
  FUZZ_CHECK(Loaded(fresh) == loaded);
  return 0;
}
