#pragma once
// The POSIX face of files.h maps Windows paths into a host folder: drive C
// is the folder "C" inside it, and so on. Tests point it at a temp folder.
// Opening a file does not lock it against other programs here.

#include <string>

// Sets the host folder that holds the drive folders (default: the working
// directory of the process) and makes C:\ current.
void SetDriveFolder(const std::string& hostFolder);
// The host path of a Windows path, resolved against the current directory.
std::string HostPath(const std::string& windowsPath);
