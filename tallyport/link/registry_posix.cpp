/*
 * Stands in for the registry on POSIX: every open gives key 0 and every read fails, so port
 * look-ups find nothing.
 */
#include "registry.h"

namespace {

class NoRegistry : public RegistryReader {
 public:
  Key OpenKey(const std::string&) override { return 0; }
  bool ReadDword(Key, const std::string&, std::uint32_t&) override { return false; }
  bool ReadString(Key, const std::string&, std::size_t, std::string&) override { return false; }
  void CloseKey(Key) override {}
};

NoRegistry platformFace;

}  // namespace

Seam<RegistryReader> registry(platformFace);
