/*
 * Backs the trace with Win32 calls on one handle; OpenAppend also reports the size from which
 * LineTrace goes on counting.
 */
#include <windows.h>

#include "line_trace.h"

namespace line_trace_face {

TraceTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// Shared for reading, so the technician can look at it while it grows.
std::intptr_t OpenAppend(const std::string& path, bool create, std::uint64_t& size) {
  // Append access without general write access puts each write at the end. A second writer is
  // refused, and delete is not shared, so the handle must be closed before Replace can rename the
  // file.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER length{};
  if (file == INVALID_HANDLE_VALUE) return -1;
  if (!GetFileSizeEx(file, &length)) {
    CloseHandle(file);
    return -1;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return reinterpret_cast<std::intptr_t>(file);
}

bool WriteLine(std::intptr_t file, const std::string& line) {
  DWORD written = 0;
  return WriteFile(reinterpret_cast<HANDLE>(file), line.data(), static_cast<DWORD>(line.size()), &written,
                   nullptr) &&
         written == line.size();
}

void Close(std::intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

bool Replace(const std::string& from, const std::string& to) {
  // Without the flag the move would fail once an earlier file bears the new name.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace line_trace_face
