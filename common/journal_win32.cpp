#include <windows.h>

#include "journal.h"

namespace journal {

bool Append(const std::string& path, const std::string& header, const std::string& line) {
  // Append-only access: every write lands at the end, whoever else writes,
  // and this handle cannot change what is already there. Reading is asked
  // for only because a byte-range lock needs it.
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // One byte far beyond any journal's end serves as the writers' lock, held
  // from the look at the size to the end of the write: two first writers
  // would otherwise both see an empty file and both write the header.
  OVERLAPPED lock{};
  lock.Offset = 0xFFFFFFFEu;
  lock.OffsetHigh = 0x7FFFFFFFu;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock)) {
    CloseHandle(file);
    return false;
  }
  LARGE_INTEGER size{};
  const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
  const std::string text = empty ? header + line : line;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file);
  UnlockFileEx(file, 0, 1, 0, &lock);
  CloseHandle(file);
  return ok;
}

std::string Tail(const std::string& path, std::size_t most) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size)) {
    const LONGLONG start = size.QuadPart > static_cast<LONGLONG>(most) ? size.QuadPart - most : 0;
    LARGE_INTEGER at{};
    at.QuadPart = start;
    text.resize(static_cast<std::size_t>(size.QuadPart - start));
    DWORD read = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr))
      read = 0;
    text.resize(read);
  }
  CloseHandle(file);
  return text;
}

}  // namespace journal
