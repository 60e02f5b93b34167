#pragma once
// End-to-end harness: runs our Windows programs under Wine on a virtual X
// display, with their COM ports mapped to pseudo-terminals.
//
// One session per test run: Xvfb, a fresh WINEPREFIX in a temp folder and a
// persistent wineserver, every Wine process inside a private mount namespace
// whose /dev has no serial devices (see wine-ns). CTest starts and stops the
// session as a fixture; a test binary run by hand makes its own.
//
// COM ports are the prefix's dosdevices/comN links: a link to a pty is a
// present port, no link an absent one, effective at the program's next open.
// Nothing is ever written to HKLM\Software\Wine\Ports.
//
// Run inside `wine-ns --i386` (the i686 smoke), the session's prefix has its
// 32-bit half, each 32-bit program runs under qemu, and the deadlines below
// apply.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace testsupport {

// Under qemu, measured on a two-core machine: a prefix with its 32-bit half
// takes about 4 minutes to make, a 32-bit program 60-80 s to start (to show
// its window, to send its first byte); with the machine shared by other
// builds (a load of 15-20), up to 10 minutes for the prefix and 4 for a
// start.
inline constexpr std::chrono::seconds kQemuPrefixDeadline{900};
inline constexpr std::chrono::seconds kQemuStartDeadline{480};

// True inside `wine-ns --i386`.
bool UnderQemu();

class WineSession {
 public:
  // Makes a session in a new temp folder and records that folder in
  // `pointer_file`; Destroy ends what Create started and removes both.
  static void Create(const std::string& pointer_file);
  static void Destroy(const std::string& pointer_file);

  // The session named by $TP_E2E_SESSION_FILE, else a private one that ends
  // with this process.
  static WineSession& Current();
  // The session that Create recorded in `pointer_file` (a test that needs a
  // prefix of its own makes one with Create and ends it with Destroy).
  static WineSession Open(const std::string& pointer_file);

  const std::string& dir() const { return dir_; }
  const std::string& prefix() const { return prefix_; }
  const std::string& display() const { return display_; }

  // Environment and command line of a Wine process of this session.
  Env WineEnv() const;
  std::vector<std::string> WineCommand(const std::vector<std::string>& args) const;

  // COM numbers are handed out so that scenarios may run side by side.
  int ReserveComPort();
  void ReleaseComPort(int n);
  void LinkCom(int n, const std::string& device);
  void UnlinkCom(int n);
  // Empty when every dosdevices/com* link belongs to a reservation of ours;
  // otherwise names the stranger.
  std::string ForeignComLinks() const;

  // Saves a picture of the whole virtual screen; returns its path.
  std::string Screenshot(const std::string& name) const;

 private:
  static WineSession Load(const std::string& dir);
  std::string dir_, prefix_, display_;
};

// One scenario: a fresh program folder, the COM links it made, the Wine
// processes it started. The destructor ends and removes all of them.
class Scenario {
 public:
  explicit Scenario(const std::string& name);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& file) const { return folder_ + "/" + file; }

  // Copies a file (the program under test) into the program folder.
  std::string Install(const std::string& source);

  // Reserves a COM number and points it at `device`; returns the number.
  int AttachPort(const std::string& device);
  // Removes or restores the link of a reserved port (port absent / present).
  void UnplugPort(int n);
  void PlugPort(int n, const std::string& device);

  // Start and Driver then work on the programs of the folder an installer
  // put them in (`windows_folder`, as Windows names it) instead of this
  // scenario's own.
  void UseInstalledPrograms(const std::string& windows_folder) { installed_ = windows_folder; }

  // Extra environment for the programs of this scenario (LANG for example).
  void SetEnv(const std::string& key, const std::string& value) { env_[key] = value; }

  // Starts a Windows program of the program folder (retrying the occasional
  // first-start failure c0000135 of a freshly built exe).
  Process& Start(const std::string& exe, const std::vector<std::string>& args = {});

  // Runs the window driver with these arguments. It sees only the windows of
  // programs started from this scenario's folder, so scenarios may run side by
  // side; tests that send keystrokes (xdotool) take the CTest resource lock
  // "desktop" instead, since the keyboard focus is shared.
  RunResult Driver(const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool WaitWindow(const std::string& title, int ms = 20000);
  std::string ControlText(const std::string& title, const std::string& control);

  std::string Screenshot(const std::string& name) const;

 private:
  WineSession& session_;
  std::string name_, folder_, installed_;
  Env env_;
  std::vector<int> ports_;
  std::vector<std::unique_ptr<Process>> processes_;
};

// Paths of the build, baked in by CMake.
std::string Win64BuildDir();
std::string SourceDir();
std::string ArtifactsDir();

}  // namespace testsupport
