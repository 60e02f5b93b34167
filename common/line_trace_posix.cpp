/*
 * Backs the trace with POSIX calls on one descriptor; OpenAppend also reports the size from which
 * LineTrace goes on counting.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "line_trace.h"

namespace line_trace_face {

TraceTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0; the division cuts, so 204999999 ns gives 204 ms.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}

std::intptr_t OpenAppend(const std::string& path, bool create, std::uint64_t& size) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  // Anything but a regular file, such as a device, counts as empty.
  size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  return fd;
}

bool WriteLine(std::intptr_t file, const std::string& line) {
  // A partial write counts as a failure.
  return write(static_cast<int>(file), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

void Close(std::intptr_t file) { close(static_cast<int>(file)); }

bool Replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace line_trace_face
