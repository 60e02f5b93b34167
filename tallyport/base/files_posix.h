#pragma once
// The POSIX face of files.h maps Windows paths into a host folder: drive C
// is the folder "C" inside it, and so on. Tests point it at a temp folder.
// Opening a file does not lock it against other programs here.

#include <cstddef>
#include <string>

// Sets the host folder that holds the drive folders (default: the working
// directory of the process) and makes C:\ current.
void SetDriveFolder(const std::string& hostFolder);
// The host path of a Windows path, resolved against the current directory.
std::string HostPath(const std::string& windowsPath);
// How many bytes of the file were on the disk after its last
// FileHandle::Flush; 0 when it was never flushed. For the tests that check
// that a record is stored before it is acknowledged.
std::size_t FlushedSize(const std::string& windowsPath);
