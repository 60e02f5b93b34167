#pragma once
// Two pseudo-terminals joined on the Linux side by socat, as a null-modem
// cable joins two COM ports: what a program writes to one comes out of the
// other. Each end is held open here as well, so that socat never reads the
// end of a line while a program closes and reopens its port.

#include <memory>
#include <string>

#include "process.h"

namespace testsupport {

class LinkedPtys {
 public:
  LinkedPtys();  // throws std::runtime_error when socat does not make both ends
  ~LinkedPtys();
  LinkedPtys(const LinkedPtys&) = delete;
  LinkedPtys& operator=(const LinkedPtys&) = delete;

  // The device paths of the two ends (/dev/pts/N).
  const std::string& a() const { return paths_[0]; }
  const std::string& b() const { return paths_[1]; }

 private:
  std::string dir_;
  std::unique_ptr<Process> socat_;
  std::string paths_[2];
  int held_[2] = {-1, -1};
};

}  // namespace testsupport
