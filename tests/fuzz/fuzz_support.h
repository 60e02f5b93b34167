#pragma once
// What every fuzz target shares: the check of a property, and temp files in
// memory.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: when it does not, the run stops
// here and libFuzzer keeps the input as a crash file.
#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)

// The files a target reads and writes at every run go to memory when the
// system has a memory file system: the programs' writes wait for the disk.
inline void TempFilesInMemory() {
  struct stat info {};
  if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) setenv("TMPDIR", "/dev/shm", 1);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TempFilesInMemory();
  return 0;
}
