/*
 * Does the file work with the ANSI Win32 calls and hands them the paths unchanged, so relative
 * ones count from the process's current directory. FileHandle keeps its HANDLE as an integer in
 * native_, where kNone means closed, and checks IsOpen before using it. ReadFileStart and
 * WriteWholeFile open a handle of their own for the one call and make a single transfer.
 */
#include <windows.h>

#include "files.h"
#include "journal.h"
#include "win32_handle.h"

namespace {

HANDLE AsHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// The casts between native_ and HANDLE keep the value only if both have the same width.
static_assert(sizeof(std::intptr_t) == sizeof(HANDLE));

}  // namespace

bool FileHandle::Open(const std::string& path, FileCreation creation) {
  // Has to come first: the file is opened unshared, so a handle still held on the same path would
  // make the new open fail.
  Close();
  DWORD disposition = CREATE_ALWAYS;
  if (creation == FileCreation::OpenAlways) disposition = OPEN_ALWAYS;
  if (creation == FileCreation::CreateNew) disposition = CREATE_NEW;
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Stored only on success, so after a failed open native_ is still the kNone that Close left.
  native_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool FileHandle::SeekToEnd() {
  return IsOpen() && SetFilePointer(AsHandle(native_), 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
}

// A device name such as "COM1" can be opened like a file, but its type is not FILE_TYPE_DISK.
bool FileHandle::IsDiskFile() { return IsOpen() && GetFileType(AsHandle(native_)) == FILE_TYPE_DISK; }

std::size_t FileHandle::Write(const void* bytes, std::size_t count) {
  DWORD written = 0;
  if (!IsOpen() || !WriteFile(AsHandle(native_), bytes, static_cast<DWORD>(count), &written, nullptr)) return 0;
  return written;
}

bool FileHandle::Flush() { return IsOpen() && FlushFileBuffers(AsHandle(native_)) != FALSE; }

void FileHandle::Close() {
  if (IsOpen()) CloseHandle(AsHandle(native_));
  native_ = kNone;
}

bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  // Share mode 0: a file that another handle holds open is refused like a missing one, and bytes
  // then stays as it was.
  const KernelHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  bytes.assign(maxBytes, '\0');
  DWORD done = 0;
  // A failed read counts as nothing read: bytes ends up empty and the result is still true, for
  // the file could be opened.
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(maxBytes), &done, nullptr)) done = 0;
  bytes.resize(done);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  const KernelHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  // A write that succeeds with fewer bytes than asked is reported as a failure too.
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool DeleteFileIfEmpty(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  // Both halves of the size count: a file of exactly 4 GB has a low half of 0 and a high half of
  // 1.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeLow != 0 || data.nFileSizeHigh != 0)
    return false;
  return DeleteFileA(path.c_str()) != FALSE;
}

bool AppendJournalLine(const std::string& path, const std::string& header, const std::string& line) {
  return journal::Append(path, header, line);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path must
  // be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);  // with the terminating zero
  if (size == 0) return {};
  std::string text(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, text.data());
  // On success the length leaves out the zero: "C:\data" needs a size of 8 and returns 7. A length
  // not below size means the directory grew longer between the two calls, or equally did not fit,
  // and the result is empty.
  text.resize(length < size ? length : 0);
  return text;
}

bool ChangeCurrentDirectory(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != FALSE; }

bool MakeDirectory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }
