/*
 * Implements the file operations with the ANSI Win32 calls and passes paths on unchanged. New
 * content goes in full to a temporary file beside the target, which is then moved over it, so a
 * write that fails leaves the previous file as it was.
 */
#include <windows.h>

#include <algorithm>

#include "files.h"

namespace {

constexpr int kNameAttempts = 16;  // names tried for the temporary file

}  // namespace

std::string NativePath(const std::string& path) { return path; }

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ReplaceFileContent(const std::string& path, const std::string& text) {
  static unsigned next = 0;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[40];
    wsprintfA(suffix, ".%x-%x.tmp", static_cast<unsigned>(GetCurrentProcessId()), next++);
    temporary = path + suffix;
    // CREATE_NEW refuses a name that exists, so another writer's temporary file is not
    // overwritten. Only a taken name leads to another try; other errors end the call.
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if (file == INVALID_HANDLE_VALUE && (!taken || attempt == kNameAttempts)) return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    // A write that reports success with zero bytes counts as failure, or the loop would not end.
    ok = WriteFile(file, text.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  // The calls stand left of && so that flush and close also run after a failed write. The handle
  // was opened without sharing and must be closed before the move.
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileA(temporary.c_str());
  return false;
}

bool RemoveFile(const std::string& path) {
  // A file that is already missing counts as removed.
  return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}
