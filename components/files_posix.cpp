/*
 * Carries out the file services with POSIX calls on paths passed through NativePath; a replacement
 * is written, synced and closed before the rename puts it in place.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files.h"

namespace {

constexpr int kNameAttempts = 16;  // names tried for the temporary file

}  // namespace

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ReplaceFileContent(const std::string& path, const std::string& text) {
  static unsigned next = 0;
  const std::string target = NativePath(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = target + "." + std::to_string(getpid()) + "-" + std::to_string(next++) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name already taken is worth another try, with the next number; other errors end at
    // once.
    if (fd < 0 && (errno != EEXIST || attempt == kNameAttempts)) return false;
  }
  bool ok = true;
  // One write may take only part of the text: if 60 of 100 bytes go out, the next starts at 60. An
  // interrupted write is repeated from the same place.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The calls stand before "&& ok" so that the descriptor is closed even after a failed write.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

bool RemoveFile(const std::string& path) {
  const std::string native = NativePath(path);
  return unlink(native.c_str()) == 0 || errno == ENOENT;
}
