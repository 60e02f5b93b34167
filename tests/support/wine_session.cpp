/*
 * Sets up a private Wine world for end-to-end tests and hands out pieces of it to single
 * scenarios. Create starts an X server and a wineserver, fills a new prefix and leaves a
 * session.env in a temp folder, whose path goes into the pointer file. Open, Current and Destroy
 * find the session again through those two files, so it can be made in one process and used in
 * another. A Scenario takes the current session, reserves COM numbers as lock files in the session
 * folder, links them to devices in the prefix and gives everything back when it is destroyed.
 */
#include "wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

std::string Win64BuildDir() { return TP_WIN64_BUILD_DIR; }
std::string SourceDir() { return TP_SOURCE_DIR; }
std::string ArtifactsDir() { return TP_ARTIFACTS_DIR; }

// An unset variable and a value other than i386 both give false, and Create then uses its ordinary
// 300 s limit for the prefix.
bool UnderQemu() {
  const char* ns = std::getenv("TP_WINE_NS");
  return ns && std::string(ns) == "i386";
}

namespace {

const char* const kWine64 = "/usr/lib/wine/wine64";
const char* const kWineServer = "/usr/lib/wine/wineserver";
constexpr int kMaxComPort = 64;

std::string WineNs() { return SourceDir() + "/tests/support/wine-ns"; }

// Splits at the first '=' so that a value may contain more of them: "display=:99" gives "display"
// and ":99". Lines without '=' are skipped, and a file that can't be opened gives an empty map,
// which callers detect with count().
std::map<std::string, std::string> ReadKeyValues(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The empty override for mscoree and mshtml disables both DLLs, which keeps Wine from stopping a
// fresh prefix with its offers to install Mono and Gecko.
Env BaseWineEnv(const std::string& prefix, const std::string& display) {
  return {{"WINEPREFIX", prefix},
          {"DISPLAY", display},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"WINEARCH", "win64"}};
}

// A timeout counts as failure whatever the exit code says, and the program's stderr goes into the
// exception because it is the best clue to the cause.
void Check(const RunResult& r, const std::string& what) {
  if (r.timed_out || r.exit_code != 0)
    throw std::runtime_error(what + " failed (exit " + std::to_string(r.exit_code) +
                             (r.timed_out ? ", timed out" : "") + "): " + r.err);
}

// Whether the set-up of the prefix (wineboot) still runs: a process of
// this prefix whose command line names wineboot.exe.
bool WinebootRuns(const std::string& prefix) {
  // Entries in /proc/<pid>/environ end with a NUL. Searching for it too keeps a prefix
  // /tmp/a/prefix from matching a process of /tmp/a/prefix2.
  const std::string ours = std::string("WINEPREFIX=") + prefix + '\0';
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string dir = entry.path().string();
    if (ReadFile(dir + "/cmdline").find("wineboot.exe") == std::string::npos) continue;
    if (ReadFile(dir + "/environ").find(ours) != std::string::npos) return true;
  }
  return false;
}

std::string ComLink(const std::string& prefix, int n) {
  return prefix + "/dosdevices/com" + std::to_string(n);
}

}  // namespace

void WineSession::Create(const std::string& pointer_file) {
  const std::string dir = MakeTempDir("tp-e2e");
  const std::string prefix = dir + "/prefix";
  fs::create_directories(dir + "/com-reservations");
  fs::create_directories(dir + "/scenarios");
  fs::create_directories(prefix);

  // Xvfb picks a free display and writes its number to stdout.
  auto xvfb = Process::Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac"});
  std::string number;
  // Polls for at most 200 x 50 ms = 10 s. It waits for the newline rather than for any output,
  // since a read could catch "9" while "99" is still being written.
  for (int i = 0; i < 200 && number.find('\n') == std::string::npos; ++i) {
    if (!xvfb->Running()) throw std::runtime_error("Xvfb did not start: " + xvfb->Errors());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    number = xvfb->Output();
  }
  if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb gave no display number");
  const std::string display = ":" + number.substr(0, number.find('\n'));
  // Taken before Release and stored in session.env, because Destroy may run in another process and
  // has just this number to stop the X server by.
  const int xvfb_pid = xvfb->pid();
  xvfb->Release();

  // Recorded at once, so that Destroy can undo a start that fails half-way.
  std::ofstream(dir + "/session.env") << "prefix=" << prefix << "\ndisplay=" << display << "\nxvfb_pid=" << xvfb_pid
                                      << "\n";
  // Must be written before the try block: the Destroy in its catch learns the folder from this
  // file alone and would otherwise return without cleaning up.
  std::ofstream(pointer_file) << dir << "\n";

  const Env env = BaseWineEnv(prefix, display);
  try {
    // The server first, inside the namespace: it is the process that opens the
    // serial devices. Persistent, so each scenario's programs start quickly.
    Check(Run({WineNs(), kWineServer, "-p"}, env, std::chrono::seconds(30)), "wineserver");
    const std::chrono::seconds prefix_deadline = UnderQemu() ? kQemuPrefixDeadline : std::chrono::seconds(300);
    // Fixed before wineboot starts, so the command and the polling after it share one limit: if
    // the command takes 290 of 300 s, the loop has 10 s left.
    const auto boot_end = std::chrono::steady_clock::now() + prefix_deadline;
    Check(Run({WineNs(), kWine64, "wineboot", "-i"}, env, prefix_deadline), "wineboot");
    // That first process waits five minutes at most for the prefix's set-up
    // and then goes on without it, which under qemu is not enough.
    while (WinebootRuns(prefix)) {
      if (std::chrono::steady_clock::now() > boot_end) throw std::runtime_error("the prefix's wineboot did not end");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // These make a desktop named "Default" a virtual one, but only when it is
    // made after them, and wineboot has made it already: programs show on the
    // X screen without a caption (Xvfb runs no window manager). A program that
    // needs its caption on the screen is given a virtual desktop of its own
    // (see the close stress).
    auto reg_add = [&](const std::string& key, const std::string& value, const std::string& data) {
      // /f overwrites an existing value without asking; a question would hang here until the 60 s
      // limit.
      Check(Run({WineNs(), kWine64, "reg", "add", key, "/v", value, "/d", data, "/f"}, env, std::chrono::seconds(60)),
            "reg add " + key);
    };
    reg_add("HKCU\\Software\\Wine\\Explorer", "Desktop", "Default");
    reg_add("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", "1024x768");
  } catch (...) {
    Destroy(pointer_file);
    throw;
  }

  // A fresh prefix has no COM links of its own here; remove any to be sure.
  for (const auto& entry : fs::directory_iterator(prefix + "/dosdevices"))
    if (entry.path().filename().string().rfind("com", 0) == 0) fs::remove(entry.path());
}

// Ends things in the order of their dependence: the wineserver, then the X server, then the folder
// that holds the prefix. The exit code of -k is not checked, so a server that has already gone
// doesn't keep the rest from being removed. A pointer file that is absent or empty makes the call
// do nothing, so a second Destroy is harmless.
void WineSession::Destroy(const std::string& pointer_file) {
  std::string dir;
  std::ifstream(pointer_file) >> dir;
  if (dir.empty()) return;
  const auto values = ReadKeyValues(dir + "/session.env");
  if (values.count("prefix")) {
    Run({WineNs(), kWineServer, "-k"}, BaseWineEnv(values.at("prefix"), values.at("display")), std::chrono::seconds(30));
  }
  if (values.count("xvfb_pid")) kill(std::atoi(values.at("xvfb_pid").c_str()), SIGTERM);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::remove(pointer_file, ignored);
}

// Only reads back what Create recorded; it neither starts anything nor checks that the servers
// still run. An unreadable pointer file reaches this as an empty dir and ends in the exception
// below.
WineSession WineSession::Load(const std::string& dir) {
  const auto values = ReadKeyValues(dir + "/session.env");
  if (!values.count("prefix") || !values.count("display"))
    throw std::runtime_error("no Wine session in " + dir + " (the e2e session fixture did not run?)");
  WineSession s;
  s.dir_ = dir;
  s.prefix_ = values.at("prefix");
  s.display_ = values.at("display");
  return s;
}

WineSession WineSession::Open(const std::string& pointer_file) {
  std::string dir;
  std::ifstream(pointer_file) >> dir;
  return Load(dir);
}

WineSession& WineSession::Current() {
  static std::once_flag once;
  static WineSession session;
  // If the set-up throws, call_once leaves the flag unset, so the next call of Current tries again
  // instead of returning an empty session.
  std::call_once(once, [] {
    const char* pointer = std::getenv("TP_E2E_SESSION_FILE");
    std::string file;
    if (pointer && *pointer) {
      file = pointer;
    } else {
      // Static because atexit takes a plain function, which can't capture. It is constructed
      // before the handler is registered, so it is still alive when the handler runs.
      static std::string own = MakeTempDir("tp-e2e-own") + "/session.path";
      file = own;
      Create(file);
      std::atexit([] {
        // Destroy has to come first: it deletes the pointer file, and fs::remove deletes a folder
        // only when it is empty.
        Destroy(own);
        fs::remove(fs::path(own).parent_path());
      });
    }
    std::string dir;
    std::ifstream(file) >> dir;
    session = Load(dir);
  });
  return session;
}

Env WineSession::WineEnv() const { return BaseWineEnv(prefix_, display_); }

std::vector<std::string> WineSession::WineCommand(const std::vector<std::string>& args) const {
  std::vector<std::string> cmd{WineNs(), kWine64};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

// The lock file is the reservation. O_EXCL lets exactly one caller create it, even across
// processes, so with com1 taken the next caller gets 2. Any failure of open counts as taken, and
// after 64 numbers the search throws.
int WineSession::ReserveComPort() {
  for (int n = 1; n <= kMaxComPort; ++n) {
    const std::string lock = dir_ + "/com-reservations/com" + std::to_string(n);
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return n;
    }
  }
  throw std::runtime_error("no free COM number");
}

// The link goes before the reservation. In the other order a second scenario could reserve the
// number and lose its new link to this call, or find a link that has no reservation.
void WineSession::ReleaseComPort(int n) {
  UnlinkCom(n);
  fs::remove(dir_ + "/com-reservations/com" + std::to_string(n));
}

// create_symlink throws when the name exists, so the old link has to go first.
void WineSession::LinkCom(int n, const std::string& device) {
  UnlinkCom(n);
  fs::create_symlink(device, ComLink(prefix_, n));
}

// Removes the link itself, not the device it points to. An absent link is no error, which lets
// callers unlink without checking.
void WineSession::UnlinkCom(int n) {
  std::error_code ignored;
  fs::remove(ComLink(prefix_, n), ignored);
}

std::string WineSession::ForeignComLinks() const {
  std::string foreign;
  for (const auto& entry : fs::directory_iterator(prefix_ + "/dosdevices")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("com", 0) != 0) continue;
    // Works because link and lock file share a name: the link com3 is ours when
    // com-reservations/com3 exists.
    if (!fs::exists(dir_ + "/com-reservations/" + name))
      foreign += name + " -> " + fs::read_symlink(entry.path()).string() + "\n";
  }
  return foreign;
}

std::string WineSession::Screenshot(const std::string& name) const {
  fs::create_directories(ArtifactsDir());
  const std::string path = ArtifactsDir() + "/" + name + ".png";
  Run({"import", "-display", display_, "-window", "root", path}, {}, std::chrono::seconds(30));
  return path;
}

// Checks for strange links before it makes anything, so a throw leaves nothing behind. A folder
// left under the same name is emptied, so scenarios alive at the same time need different names.
Scenario::Scenario(const std::string& name) : session_(WineSession::Current()), name_(name) {
  const std::string foreign = session_.ForeignComLinks();
  if (!foreign.empty()) throw std::runtime_error("COM links that the harness did not make:\n" + foreign);
  folder_ = session_.dir() + "/scenarios/" + name;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  fs::create_directories(folder_);
  env_ = session_.WineEnv();
}

// Programs end before their ports are released; otherwise one could still hold a COM number that
// another scenario has just been given.
Scenario::~Scenario() {
  processes_.clear();  // kills what still runs
  for (int n : ports_) session_.ReleaseComPort(n);
}

std::string Scenario::Install(const std::string& source) {
  const std::string target = folder_ + "/" + fs::path(source).filename().string();
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return target;
}

int Scenario::AttachPort(const std::string& device) {
  const int n = session_.ReserveComPort();
  // Noted before the link is made, so the destructor still gives the number back if LinkCom
  // throws.
  ports_.push_back(n);
  session_.LinkCom(n, device);
  return n;
}

// Keeps the reservation, so no other scenario can take the number before PlugPort links it again.
void Scenario::UnplugPort(int n) { session_.UnlinkCom(n); }
void Scenario::PlugPort(int n, const std::string& device) { session_.LinkCom(n, device); }

// Gives a program up to 20 x 50 ms = 1 s to fail and makes three attempts at most; the third is
// kept whatever became of it. The reference stays valid while the scenario lives, since the vector
// holds pointers and its growth doesn't move the Process.
Process& Scenario::Start(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> wine_args{installed_.empty() ? Path(exe) : installed_ + "\\" + exe};
  wine_args.insert(wine_args.end(), args.begin(), args.end());
  for (int attempt = 0;; ++attempt) {
    auto p = Process::Start(session_.WineCommand(wine_args), env_, folder_);
    // A start that fails with c0000135 does so within moments.
    for (int i = 0; i < 20 && p->Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!p->Running() && p->Errors().find("c0000135") != std::string::npos && attempt < 2) continue;
    processes_.push_back(std::move(p));
    return *processes_.back();
  }
}

RunResult Scenario::Driver(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  std::vector<std::string> wine_args{Win64BuildDir() + "/tests/support/window_driver/window_driver.exe"};
  wine_args.insert(wine_args.end(), args.begin(), args.end());
  // Only this scenario's windows: those of programs started from its folder.
  Env env = env_;
  std::string scope = installed_.empty() ? "Z:" + folder_ + "/" : installed_ + "\\";
  for (char& c : scope) c = c == '/' ? '\\' : c;
  env["TP_WINDOW_SCOPE"] = scope;
  for (int attempt = 0;; ++attempt) {
    RunResult r = Run(session_.WineCommand(wine_args), env, timeout, folder_);
    // Judged by stderr alone. Each attempt gets the full timeout, so a call can take up to three
    // times as long.
    if (r.err.find("c0000135") != std::string::npos && attempt < 2) continue;
    return r;
  }
}

// The outer limit is 20 s longer than the driver's own, so the driver has time to start and to
// report a missing window by its exit code.
bool Scenario::WaitWindow(const std::string& title, int ms) {
  return Driver({"wait", title, std::to_string(ms)}, std::chrono::milliseconds(ms + 20000)).exit_code == 0;
}

std::string Scenario::ControlText(const std::string& title, const std::string& control) {
  return Driver({"text", title, control}).out;
}

std::string Scenario::Screenshot(const std::string& name) const { return session_.Screenshot(name); }

}  // namespace testsupport
