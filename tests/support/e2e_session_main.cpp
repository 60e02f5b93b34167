// Starts or stops the Wine session of one test run (a CTest fixture).
//   e2e_session start|stop POINTER_FILE

#include <cstdio>
#include <cstring>
#include <exception>

#include "wine_session.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: e2e_session start|stop POINTER_FILE\n");
    return 2;
  }
  try {
    if (std::strcmp(argv[1], "start") == 0) {
      testsupport::WineSession::Destroy(argv[2]);  // whatever an interrupted run left
      testsupport::WineSession::Create(argv[2]);
    } else {
      testsupport::WineSession::Destroy(argv[2]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "e2e_session %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
