#pragma once
// Child processes for the tests: started with extra environment, their output
// captured in files (Wine's helper processes may inherit pipes and keep them
// open long after the program ended), ended only by the test that started them.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using Env = std::map<std::string, std::string>;

class Process {
 public:
  // Starts argv[0] (searched in PATH) with the current environment plus `env`.
  static std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const Env& env = {},
                                        const std::string& cwd = {});
  ~Process();  // kills the child if it still runs

  // True when the child ended within the timeout; its exit code is then set.
  bool Wait(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();
  // Lets the child outlive this object (a server that the next test uses).
  void Release();
  int exit_code() const { return exit_code_; }
  int pid() const { return pid_; }
  std::string Output() const;  // stdout so far
  std::string Errors() const;  // stderr so far

 private:
  Process() = default;
  int pid_ = -1;
  int exit_code_ = -1;
  bool ended_ = false;
  bool released_ = false;
  std::string out_path_, err_path_;
};

struct RunResult {
  int exit_code = -1;
  bool timed_out = false;
  std::string out, err;
};

// Runs to completion, or kills the child at the timeout.
RunResult Run(const std::vector<std::string>& argv, const Env& env = {},
              std::chrono::milliseconds timeout = std::chrono::seconds(60), const std::string& cwd = {});

std::string ReadFile(const std::string& path);
std::string MakeTempDir(const std::string& prefix);

}  // namespace testsupport
