// The POSIX face, for the tests and the simulators' hosts.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "journal.h"

namespace journal {

bool Append(const std::string& path, const std::string& header, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Held from the look at the size to the end of the write: two first
  // writers would otherwise both see an empty file and both write the header.
  if (flock(fd, LOCK_EX) != 0) {
    close(fd);
    return false;
  }
  struct stat st {};
  const bool empty = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
  const std::string text = empty ? header + line : line;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);  // releases the lock
  return ok;
}

std::string Tail(const std::string& path, std::size_t most) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t start = st.st_size > static_cast<off_t>(most) ? st.st_size - static_cast<off_t>(most) : 0;
    text.resize(static_cast<std::size_t>(st.st_size - start));
    const ssize_t got = pread(fd, text.data(), text.size(), start);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  close(fd);
  return text;
}

}  // namespace journal
