/*
 * Turns Windows paths into host paths and runs the POSIX calls on them. Resolve works out the
 * drive and the components, Join puts them together again, and HostPath sets the result under
 * driveFolder. FileHandle keeps a descriptor in native_; its Flush notes the file's size, which
 * FlushedSize later finds by device and inode. The drive folder and the current directory are
 * plain globals without a lock, while flushedSizes has its own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "files.h"
#include "files_posix.h"
#include "journal.h"

namespace {

std::string driveFolder = ".";
// Begins with a drive letter, a colon and a backslash: Resolve takes the drive from the first
// character and the directory from the third on.
std::string currentDirectory = "C:\\";

// The size of each file (device, inode) at its last flush. The receiver
// thread flushes while a test's thread may ask.
std::mutex flushedLock;
// Keyed by the file and not by its path, so that two spellings of one path find the same entry.
std::map<std::pair<dev_t, ino_t>, std::size_t> flushedSizes;

struct ResolvedPath {
  char drive;
  std::vector<std::string> components;
};

// Absolute form of a Windows path: drive letter and components, with "."
// and ".." applied as Windows applies them.
ResolvedPath Resolve(const std::string& windowsPath) {
  std::string p = windowsPath;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  // The current drive holds unless the path names its own.
  ResolvedPath r{currentDirectory[0], {}};
  std::string rest;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    // Upper case, so that "c:\x" and "C:\x" lead to the same host folder. The components keep
    // their case.
    r.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    rest = p.substr(2);
  } else if (!p.empty() && p[0] == '\\') {
    rest = p;
  } else {
    // With "C:\data" current, "..\x" becomes "\data\..\x", which the loop below reduces to the one
    // component x. An empty path gives the current directory itself.
    rest = currentDirectory.substr(2) + "\\" + p;
  }
  std::size_t start = 0;
  // A start equal to the size yields one last empty part. Empty parts, from a leading, doubled or
  // trailing backslash, are skipped.
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to take away and the dots are dropped: "C:\..\x" is "C:\x".
      if (!r.components.empty()) r.components.pop_back();
    } else if (!part.empty() && part != ".") {
      r.components.push_back(part);
    }
    start = end + 1;
  }
  return r;
}

std::string Join(const ResolvedPath& r, const std::string& root, char separator) {
  std::string s = root;
  for (std::size_t i = 0; i < r.components.size(); ++i) {
    // The root "C:\" ends in the separator already, so "data" follows at once; the root "./C" gets
    // one first, as "./C/data".
    if (i > 0 || s.empty() || s.back() != separator) s += separator;
    s += r.components[i];
  }
  return s;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SetDriveFolder(const std::string& hostFolder) {
  driveFolder = hostFolder;
  // A directory chosen under the earlier host folder need not exist in the new one.
  currentDirectory = "C:\\";
}

std::string HostPath(const std::string& windowsPath) {
  const ResolvedPath r = Resolve(windowsPath);
  return Join(r, driveFolder + "/" + r.drive, '/');
}

bool FileHandle::Open(const std::string& path, FileCreation creation) {
  // Lets go of a descriptor still held, which would otherwise be lost. A failed open therefore
  // leaves the handle closed.
  Close();
  int flags = O_RDWR | O_CREAT | O_CLOEXEC;
  // OpenAlways adds neither flag: an existing file keeps its bytes and a missing one is created.
  // With O_EXCL an existing file makes the open fail.
  if (creation == FileCreation::CreateAlways) flags |= O_TRUNC;
  if (creation == FileCreation::CreateNew) flags |= O_EXCL;
  const int fd = ::open(HostPath(path).c_str(), flags, 0644);
  if (fd < 0) return false;
  native_ = fd;
  // Nothing is known to be on the disk yet (an inode may be reused).
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> lock(flushedLock);
    flushedSizes.erase({st.st_dev, st.st_ino});
  }
  return true;
}

bool FileHandle::SeekToEnd() { return IsOpen() && ::lseek(static_cast<int>(native_), 0, SEEK_END) >= 0; }

bool FileHandle::IsDiskFile() {
  struct stat st;
  return IsOpen() && ::fstat(static_cast<int>(native_), &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t FileHandle::Write(const void* bytes, std::size_t count) {
  if (!IsOpen()) return 0;
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop goes on behind those already taken. An
  // error ends it, and the caller sees a count below the one asked for.
  while (done < count) {
    const ssize_t n = ::write(static_cast<int>(native_), static_cast<const char*>(bytes) + done, count - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool FileHandle::Flush() {
  if (!IsOpen() || ::fsync(static_cast<int>(native_)) != 0) return false;
  struct stat st;
  if (::fstat(static_cast<int>(native_), &st) != 0) return false;
  std::lock_guard<std::mutex> lock(flushedLock);
  // Reached only after fsync has succeeded; a failed flush leaves the size noted before.
  flushedSizes[{st.st_dev, st.st_ino}] = static_cast<std::size_t>(st.st_size);
  return true;
}

std::size_t FlushedSize(const std::string& windowsPath) {
  struct stat st;
  // A file that does not exist also counts as 0 bytes flushed.
  if (::stat(HostPath(windowsPath).c_str(), &st) != 0) return 0;
  std::lock_guard<std::mutex> lock(flushedLock);
  const auto it = flushedSizes.find({st.st_dev, st.st_ino});
  return it == flushedSizes.end() ? 0 : it->second;
}

void FileHandle::Close() {
  if (IsOpen()) ::close(static_cast<int>(native_));
  native_ = kNone;
}

bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  const int fd = ::open(HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Room for the most that may come, cut below to what did: a file of 10 bytes read with a limit
  // of 64 gives a string of 10.
  bytes.assign(maxBytes, '\0');
  std::size_t done = 0;
  while (done < maxBytes) {
    const ssize_t n = ::read(fd, bytes.data() + done, maxBytes - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  FileHandle file;
  if (!file.Open(path, FileCreation::CreateAlways)) return false;
  // A short write gives false, but the old contents are gone by then, as the open truncated the
  // file.
  return file.Write(bytes.data(), bytes.size()) == bytes.size();
}

bool DeleteFileIfEmpty(const std::string& path) {
  const std::string host = HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return ::unlink(host.c_str()) == 0;
}

bool AppendJournalLine(const std::string& path, const std::string& header, const std::string& line) {
  return journal::Append(HostPath(path), header, line);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(HostPath(path).c_str()) == 0; }

// An empty path would resolve to the current directory, so it is ruled out first.
bool DirectoryExists(const std::string& path) { return !path.empty() && IsDirectory(HostPath(path)); }

std::string CurrentDirectory() { return currentDirectory; }

bool MakeDirectory(const std::string& path) { return ::mkdir(HostPath(path).c_str(), 0755) == 0; }

bool ChangeCurrentDirectory(const std::string& path) {
  if (!DirectoryExists(path)) return false;
  // Resolved while the old current directory is still in place, since a relative path counts from
  // it. What is stored has no dots left: "D:\a\..\b" becomes "D:\b", and a bare root stays "D:\".
  const ResolvedPath r = Resolve(path);
  currentDirectory = Join(r, std::string(1, r.drive) + ":\\", '\\');
  return true;
}
