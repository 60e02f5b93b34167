#pragma once
// A pseudo-terminal the simulator serves: the till opens `path`, the
// simulator's device port opens the other side through `opener`. Both sides
// stay open as long as the object lives, so the till may close and reopen
// its side. POSIX only: elsewhere Create fails with a message.

#include <memory>
#include <string>

#include "serial_line.h"

class PseudoTerminal {
 public:
  // Null, with `error` set, when no pseudo-terminal can be made here.
  static std::unique_ptr<PseudoTerminal> Create(std::string& error);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& path() const { return path_; }
  SerialLineOpener opener() const;

 private:
  PseudoTerminal() = default;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};
