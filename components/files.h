#pragma once
// The run-time library's file services for paiement, by the Windows paths the
// program composes (directory + "\" + name). The POSIX face (tests, tools)
// reads "\" as "/", so the same paths name host files there.

#include <string>

// The path as the platform's file calls take it.
std::string NativePath(const std::string& path);

// True when `path` names an existing file (a directory is not a file).
bool FileExists(const std::string& path);

// Replaces the file's content as one step: the text goes to a new file
// beside `path` first, which then takes the place of `path`, so a reader sees
// either the old file or the whole new one. That file is made under a name of
// its own that nothing may already hold: whatever stands beside `path` (a
// link planted there, a file left by another run) is never opened. False,
// with `path` untouched and no temporary file left, when that fails.
bool ReplaceFileContent(const std::string& path, const std::string& text);

// False when the file exists and cannot be removed.
bool RemoveFile(const std::string& path);
