#pragma once
// Files and directories, named by Windows paths as the collector composes
// them ("C:\Data\out.txt", "\Err....log", "out.txt").
// Win32 face: the system's file calls. POSIX face (tests, simulators): every
// drive letter is a folder inside one host folder (files_posix.h), and the
// current directory is a Windows path the face keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Longest path the collector handles, and the text limits derived from it.
constexpr int kMaxPath = 260;

// What FileHandle::Open does with an existing or a missing file.
enum class FileCreation {
  CreateAlways,  // create, or truncate an existing file
  OpenAlways,    // open, or create a missing file
  CreateNew,     // create; fails when the file exists
};

// A file open for reading and writing and shared with nobody, so no other
// program can open it meanwhile. Closed on destruction.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Open(const std::string& path, FileCreation creation);  // closes what was open first
  bool IsOpen() const { return native_ != kNone; }
  bool SeekToEnd();
  // True for a file on a disk (or a share); false for a device, a pipe, or
  // no open file: what is written there is not stored.
  bool IsDiskFile();
  // The number of bytes the system reports written; 0 on failure.
  std::size_t Write(const void* bytes, std::size_t count);
  // Puts what was written on the disk, not only in the system's cache, and
  // returns when it is there: false when the system cannot.
  bool Flush();
  void Close();  // tolerates a closed handle

 private:
  static constexpr std::intptr_t kNone = -1;  // INVALID_HANDLE_VALUE, or no descriptor
  std::intptr_t native_ = kNone;
};

// Opens an existing file for exclusive reading and reads at most maxBytes of it.
bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes);
// Creates or truncates the file (exclusive access) and writes exactly these bytes.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
// Deletes the file when it exists and holds no byte; true when it was deleted.
bool DeleteFileIfEmpty(const std::string& path);
// Appends a line to a journal file, as journal::Append: in one write, with
// `header` first when the file is new or empty, on the disk before it
// returns, beside other programs appending to it. False when it is not.
bool AppendJournalLine(const std::string& path, const std::string& header, const std::string& line);
// True when a file (not a directory) of this name exists.
bool FileExists(const std::string& path);
// Deletes the file; true when it was deleted.
bool RemoveFile(const std::string& path);
bool DirectoryExists(const std::string& path);
// No trailing backslash except a drive root's (C:\).
std::string CurrentDirectory();
bool ChangeCurrentDirectory(const std::string& path);
// Creates one directory; its parent must exist. False when it exists already.
bool MakeDirectory(const std::string& path);
