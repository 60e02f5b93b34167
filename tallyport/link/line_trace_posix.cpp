/*
 * Gives the trace its clock and file on POSIX. The open descriptor travels as the intptr_t handle
 * through writing and closing, and O_APPEND puts each write at the file's current end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "files_posix.h"
#include "line_trace.h"

TraceStamp TraceClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0; 204999999 ns is cut to 204 ms.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1000000)};
}

std::intptr_t OpenTraceFile(const std::string& path, bool create, std::uint64_t& bytes) {
  const int fd = ::open(HostPath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Anything but a regular file counts as holding 0 bytes.
  bytes = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  return fd;
}

bool WriteTraceLine(std::intptr_t handle, const std::string& line) {
  // A partial write is also a failure, though its bytes stay written.
  return ::write(static_cast<int>(handle), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

void CloseTraceFile(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

bool ReplaceTraceFile(const std::string& from, const std::string& to) {
  return std::rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0;
}
