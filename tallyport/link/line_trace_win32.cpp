/*
 * Gives the trace its clock and file on Win32, with the HANDLE carried as an intptr_t from opening
 * to closing. The file must be closed before it is renamed, because it is opened without
 * FILE_SHARE_DELETE.
 */
#include <windows.h>

#include "line_trace.h"

TraceStamp TraceClockNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// Shared for reading, so the technician can look at it while it grows.
std::intptr_t OpenTraceFile(const std::string& path, bool create, std::uint64_t& bytes) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end, so no seek is
  // needed after opening.
  HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) {
    CloseHandle(handle);
    return -1;
  }
  bytes = static_cast<std::uint64_t>(length.QuadPart);
  return reinterpret_cast<std::intptr_t>(handle);
}

bool WriteTraceLine(std::intptr_t handle, const std::string& line) {
  DWORD written = 0;
  return WriteFile(reinterpret_cast<HANDLE>(handle), line.data(), static_cast<DWORD>(line.size()), &written,
                   nullptr) &&
         written == line.size();
}

void CloseTraceFile(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

bool ReplaceTraceFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move would fail once `to` exists.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
