/*
 * Reads HKEY_LOCAL_MACHINE through the Win32 registry calls, with each HKEY carried as an integer
 * Key. A failed open becomes 0, and a value of the wrong type is refused like a missing one.
 */
#include <windows.h>

#include <vector>

#include "registry.h"

namespace {

class WindowsRegistry : public RegistryReader {
 public:
  Key OpenKey(const std::string& path) override {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    return reinterpret_cast<Key>(key);
  }

  bool ReadDword(Key key, const std::string& name, std::uint32_t& value) override {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExA(Handle(key), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return false;
    value = data;
    return true;
  }

  bool ReadString(Key key, const std::string& name, std::size_t limit, std::string& value) override {
    // The zeroed buffer is one byte longer than the size offered: for limit 255 it has 257 bytes
    // and the call may fill 256, so a zero always remains. Longer data makes the query fail
    // instead of being cut.
    std::vector<char> data(limit + 2, '\0');
    DWORD type = 0, size = static_cast<DWORD>(limit + 1);
    if (RegQueryValueExA(Handle(key), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return false;
    value = data.data();  // the stored text may or may not end with its zero
    return true;
  }

  void CloseKey(Key key) override { RegCloseKey(Handle(key)); }

 private:
  static HKEY Handle(Key key) { return reinterpret_cast<HKEY>(key); }
};

WindowsRegistry platformFace;

}  // namespace

Seam<RegistryReader> registry(platformFace);
