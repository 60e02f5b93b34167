#pragma once
// Read-only look-ups under HKEY_LOCAL_MACHINE. Behind an interface so the
// port look-up can be tested without Windows; off Windows there is no
// registry and every key is missing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "owned_handle.h"
#include "seam.h"

class RegistryReader {
 public:
  using Key = std::uintptr_t;  // 0: no key
  virtual ~RegistryReader() = default;
  virtual Key OpenKey(const std::string& path) = 0;  // KEY_READ
  virtual bool ReadDword(Key key, const std::string& name, std::uint32_t& value) = 0;
  // A string value of at most `limit` characters.
  virtual bool ReadString(Key key, const std::string& name, std::size_t limit, std::string& value) = 0;
  virtual void CloseKey(Key key) = 0;
};

// Win32: RegOpenKeyExA and friends. POSIX: no keys at all.
extern Seam<RegistryReader> registry;

// An open key, closed through the registry in place.
inline void CloseRegistryKey(RegistryReader::Key key) { registry->CloseKey(key); }
using RegistryKey = OwnedHandle<RegistryReader::Key, &CloseRegistryKey>;
