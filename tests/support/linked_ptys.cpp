/*
 * Runs socat to create the pair, waits up to about five seconds for its two symlinks in a
 * temporary directory, then resolves each to its device path and keeps that open until
 * destruction.
 */
#include "linked_ptys.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testsupport {

LinkedPtys::LinkedPtys() : dir_(MakeTempDir("linked-ptys")) {
  const std::string links[2] = {dir_ + "/a", dir_ + "/b"};
  socat_ = Process::Start({"socat", "pty,rawer,echo=0,link=" + links[0], "pty,rawer,echo=0,link=" + links[1]});
  // socat makes the links once both ends exist.
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(links[0]) && std::filesystem::exists(links[1])) break;
    // A socat that cannot start or fails ends early; stopping here lets the loop below report it
    // without waiting out the 500 tries.
    if (!socat_->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int side = 0; side < 2; ++side) {
    std::error_code error;
    paths_[side] = std::filesystem::canonical(links[side], error).string();
    if (error) throw std::runtime_error("socat made no pseudo-terminal: " + socat_->Errors());
    // O_NOCTTY keeps the device from becoming this process's controlling terminal.
    held_[side] = open(paths_[side].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (held_[side] < 0) throw std::runtime_error("cannot hold " + paths_[side] + " open");
  }
}

LinkedPtys::~LinkedPtys() {
  socat_.reset();  // ends socat: it holds the other side of both
  for (const int fd : held_)
    if (fd >= 0) close(fd);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace testsupport
