/*
 * Each child writes stdout and stderr to two files in a temporary directory of its own, which
 * Output() and Errors() can read while it still runs. Running() polls the child, reaps it once it
 * has ended and records its exit code; Wait() and Kill() build on it, and Run() chains them into
 * one call. The files are deleted with the Process object, so output must be read before then.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv, const Env& env, const std::string& cwd) {
  std::unique_ptr<Process> p(new Process);
  const std::string dir = MakeTempDir("proc");
  p->out_path_ = dir + "/out";
  p->err_path_ = dir + "/err";
  const int out = open(p->out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(p->err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) throw std::runtime_error("cannot create output files in " + dir);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In a process group of its own, the child does not get the Ctrl-C typed at the test's
    // terminal.
    setpgid(0, 0);
    dup2(out, 1);
    dup2(err, 2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the atexit handlers and stdio buffers copied
    // from the parent, which would otherwise run or print twice.
    _exit(127);
  }
  close(out);
  close(err);
  p->pid_ = pid;
  return p;
}

Process::~Process() {
  if (!released_) Kill();
  unlink(out_path_.c_str());
  unlink(err_path_.c_str());
  rmdir(out_path_.substr(0, out_path_.rfind('/')).c_str());
}

void Process::Release() { released_ = true; }

bool Process::Running() {
  // Once reaped, the pid may be reused by another process, so it is not waited for again.
  if (ended_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    ended_ = true;
    // A child ended by a signal is reported as a shell does: SIGKILL (9) gives 128 + 9 = 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return r == 0;
}

bool Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void Process::Kill() {
  // Running() reaps a child that has already ended, so its own exit code is kept and no signal is
  // sent.
  if (pid_ <= 0 || !Running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  exit_code_ = 128 + SIGKILL;
}

std::string Process::Output() const { return ReadFile(out_path_); }
std::string Process::Errors() const { return ReadFile(err_path_); }

RunResult Run(const std::vector<std::string>& argv, const Env& env, std::chrono::milliseconds timeout,
              const std::string& cwd) {
  auto p = Process::Start(argv, env, cwd);
  RunResult r;
  r.timed_out = !p->Wait(timeout);
  if (r.timed_out) p->Kill();
  r.exit_code = p->exit_code();
  r.out = p->Output();
  r.err = p->Errors();
  return r;
}

}  // namespace testsupport
