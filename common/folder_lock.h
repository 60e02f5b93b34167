#pragma once
// A lock that one process at a time holds, whatever its account: a file in a
// folder, opened with no sharing and deleted by the system when its holder
// closes it or dies, so a killed holder leaves nothing behind. It is tied to
// the folder itself (any name of that folder, 8.3, subst or junction, leads
// to the same file), and only those who may write the folder can take it.

#include <cstdint>
#include <memory>
#include <string>

class FolderLock {
 public:
  // Null when the lock cannot be taken, for any reason: held by another
  // process, a delete still pending, access refused, a folder under that
  // name, a folder that does not exist. A caller must then not act as if
  // alone.
  static std::unique_ptr<FolderLock> Take(const std::string& path);

  // Releases the lock; the file goes with it.
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FolderLock(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_;
  std::string path_;
};
