// The POSIX face, for the tests: an advisory lock on the file, which the
// holder removes as it lets go.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folder_lock.h"

std::unique_ptr<FolderLock> FolderLock::Take(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // A file its holder removed between our open and our lock is no lock: the
  // name must still lead to the file we locked.
  struct stat locked {}, named {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &locked) != 0 || lstat(path.c_str(), &named) != 0 ||
      locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd, path));
}

FolderLock::~FolderLock() {
  unlink(path_.c_str());
  close(static_cast<int>(handle_));
}
