#include <windows.h>

#include "folder_lock.h"

std::unique_ptr<FolderLock> FolderLock::Take(const std::string& path) {
  // No sharing: a second open fails, even a reader's. Delete-on-close: the
  // system removes the file when the handle goes, the process killed or not.
  // A link planted under the name is opened (and deleted) itself, never the
  // file it points to.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<std::intptr_t>(file), path));
}

FolderLock::~FolderLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }
