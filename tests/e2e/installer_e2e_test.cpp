// The x86_64 installer under Wine, each scenario in a Wine prefix of its own
// whose ANSI code page is 1252: a silent install for the current user, the
// installed-programs entry read back with `reg query`, a collection by the
// installed Tallyport.exe from the data terminal simulator, an upgrade over
// an older version that keeps the settings, a folder that the ANSI code page
// cannot name refused, and the uninstaller removing only what was installed.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Env;
using testsupport::RunResult;
using testsupport::WineSession;

const std::string kVersion = TP_VERSION;
const std::string kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tallyport";
// What the installer puts in the folder beside the guides of docs/.
const std::vector<std::string> kInstalled = {"paiement.exe",      "Tallyport.exe",           "card_terminal_sim.exe",
                                             "data_terminal_sim.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt",
                                             "CHANGELOG.md",      "uninstall.exe"};
// What the programs and the user leave in the folder; an upgrade and the
// uninstaller keep all of it.
const std::map<std::string, std::string> kUserFiles = {
    {"Tallyport.ini", "C:\\records\\out.txt\r\n1\r\n7\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n0\r\n2\r\n2\r\n"},
    {"paiement.ini", "[ComPort1]\r\nPort=COM7\r\nBaudRate=9600\r\n[Trace]\r\nEnabled=1\r\n"},
    {"resultat.paie", "0\r\netat=0;;\r\nf1\r\n"},
    {"paiement.log", "log\r\n"},
    {"paiement-trace.txt", "# trace\r\n"},
    {"Tallyport-trace.old.txt", "# trace\r\n"},
    {"Err20261216120000.log", "error\r\n"},
};

std::string SetupExe() {
  return testsupport::SourceDir() + "/dist/win64/release/Tallyport-paiement-" + kVersion + "-win64-setup.exe";
}
std::string StagedFolder() {
  return testsupport::Win64BuildDir() + "/packaging/stage/Tallyport-paiement-" + kVersion;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SetupExe())) << SetupExe() << " is missing: build the win64 preset";
    pointer_ = testsupport::MakeTempDir("tp-installer") + "/session.path";
    WineSession::Create(pointer_);
    session_ = std::make_unique<WineSession>(WineSession::Open(pointer_));
    env_ = session_->WineEnv();
    // The C locale is English (United States) for Windows: the ANSI code
    // page is 1252. UTF-8 is how the arguments reach Wine.
    env_["LANG"] = "C.UTF-8";
    env_["LC_ALL"] = "C.UTF-8";
  }
  void TearDown() override {
    session_.reset();
    WineSession::Destroy(pointer_);
    fs::remove_all(fs::path(pointer_).parent_path());
  }

  RunResult Wine(const std::vector<std::string>& args, std::chrono::seconds limit = 120s) {
    return testsupport::Run(session_->WineCommand(args), env_, limit, session_->dir());
  }

  // C:\a\b as a path of this machine, each existing folder found whatever
  // its case, as Windows finds it (C:\Users is Wine's drive_c/users).
  std::string Host(const std::string& windowsPath) const {
    fs::path path = session_->prefix() + "/drive_c";
    std::istringstream parts(windowsPath.substr(3));
    std::string part;
    while (std::getline(parts, part, '\\')) {
      fs::path next = path / part;
      if (!fs::exists(next) && fs::is_directory(path))
        for (const auto& e : fs::directory_iterator(path))
          if (Lower(e.path().filename().string()) == Lower(part)) next = e.path();
      path = next;
    }
    return path.string();
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return s;
  }
  // The Wine user's profile folder: C:\users\ and the name of the user
  // running Wine.
  static std::string Profile() { return std::string("C:\\users\\") + getpwuid(getuid())->pw_name; }
  std::string PerUserFolder() const { return Profile() + "\\AppData\\Local\\Programs\\Tallyport"; }
  std::string Shortcut() const {
    return Host(Profile() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tallyport.lnk");
  }

  // The values of a registry key as `reg query` shows them; empty when the
  // key is absent.
  std::map<std::string, std::string> Values(const std::string& root) {
    const RunResult r = Wine({"reg", "query", root + "\\" + kKey});
    std::map<std::string, std::string> values;
    if (r.exit_code != 0) return values;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "    Name    REG_SZ    data"
      const auto type = line.find("    REG_");
      if (line.rfind("    ", 0) != 0 || type == std::string::npos) continue;
      const auto data = line.find("    ", type + 4);
      values[line.substr(4, type - 4)] = data == std::string::npos ? "" : line.substr(data + 4);
    }
    return values;
  }

  // Runs the uninstaller of the folder. Silent, it runs from a copy of itself
  // and returns at once: it is done once it has removed itself, the last
  // thing it does.
  void Uninstall(const std::string& host, const std::vector<std::string>& args) {
    std::vector<std::string> command{host + "/uninstall.exe"};
    command.insert(command.end(), args.begin(), args.end());
    const RunResult r = Wine(command);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fs::exists(host + "/uninstall.exe") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(200ms);
  }

  // Makes an installer of another version from the same staged files.
  std::string InstallerOfVersion(const std::string& version) {
    const std::string out = session_->dir() + "/Tallyport-paiement-" + version + "-win64-setup.exe";
    const RunResult r = testsupport::Run(
        {"makensis", "-V1", "-INPUTCHARSET", "UTF8", "-XTarget amd64-unicode", "-DVERSION=" + version,
         "-DSOURCE=" + StagedFolder(), "-DOUTFILE=" + out,
         "-DICON=" + testsupport::Win64BuildDir() + "/tallyport/tallyport.ico", "-DCOMPANY=Tallyport et paiement",
         "-DPRODUCT=Tallyport and paiement", "-DCOPYRIGHT=Copyright", testsupport::SourceDir() + "/packaging/installer.nsi"},
        {}, 120s);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return out;
  }

  // The files of the staged release, relative to its folder: what an install
  // must hold.
  std::set<std::string> Expected() const {
    std::set<std::string> files(kInstalled.begin(), kInstalled.end());
    for (const auto& e : fs::recursive_directory_iterator(StagedFolder()))
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), StagedFolder()).generic_string());
    return files;
  }
  static std::set<std::string> Present(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).generic_string());
    return files;
  }

  std::string pointer_;
  std::unique_ptr<WineSession> session_;
  Env env_;
};

TEST_F(Installer, FolderNamesOutsideTheAnsiCodePageAreRefused) {
  const struct {
    std::string folder;
    bool accepted;
  } cases[] = {
      {"C:\\Users\\x\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", false},  // Тест: Cyrillic has no place in 1252
      {"C:\\Users\\x\\\xC5\x81\xC3\xB3\x64\xC5\xBA", false},       // Łódź: 1252 would put look-alikes
      {"C:\\Users\\x\\Caf\xC3\xA9", true},                         // Café: é is in 1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const RunResult r = Wine({SetupExe(), "/S", "/D=" + c.folder});
    ASSERT_FALSE(r.timed_out);
    if (c.accepted) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_TRUE(fs::exists(Host(c.folder) + "/Tallyport.exe"));
      // (reg shows the folder in the console's code page)
      EXPECT_EQ(Values("HKCU")["DisplayVersion"], kVersion);
    } else {
      EXPECT_EQ(r.exit_code, 3) << r.err;
      EXPECT_FALSE(fs::exists(Host(c.folder)));
      EXPECT_TRUE(Values("HKCU").empty());
      EXPECT_FALSE(fs::exists(Shortcut()));
    }
  }
}

TEST_F(Installer, InstallsCollectsUpgradesAndUninstallsKeepingTheUsersFiles) {
  const std::string folder = PerUserFolder();
  const std::string host = Host(folder);

  // An older version first, and the files its users made.
  const RunResult older = Wine({InstallerOfVersion("1.11.0"), "/S"});
  ASSERT_EQ(older.exit_code, 0) << older.err;
  ASSERT_EQ(Values("HKCU")["DisplayVersion"], "1.11.0");
  for (const auto& [name, text] : kUserFiles) std::ofstream(host + "/" + name, std::ios::binary) << text;

  // This version over it, silently, into the same folder.
  const RunResult install = Wine({SetupExe(), "/S"});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  for (const auto& [name, text] : kUserFiles) EXPECT_EQ(testsupport::ReadFile(host + "/" + name), text) << name;
  std::set<std::string> expected = Expected();
  for (const auto& [name, text] : kUserFiles) expected.insert(name);
  EXPECT_EQ(Present(host), expected);
  EXPECT_TRUE(fs::exists(Shortcut()));

  auto values = Values("HKCU");
  EXPECT_EQ(values["DisplayName"], "Tallyport and paiement");
  EXPECT_EQ(values["DisplayVersion"], kVersion);
  EXPECT_EQ(values["Publisher"], "Tallyport et paiement");
  EXPECT_EQ(values["InstallLocation"], folder);
  EXPECT_EQ(values["DisplayIcon"], folder + "\\Tallyport.exe");
  EXPECT_EQ(values["UninstallString"], "\"" + folder + "\\uninstall.exe\"");
  EXPECT_EQ(values["QuietUninstallString"], "\"" + folder + "\\uninstall.exe\" /S");
  EXPECT_EQ(values["NoModify"], "0x1");
  EXPECT_EQ(values["NoRepair"], "0x1");
  EXPECT_NE(values["EstimatedSize"], "0x0");
  EXPECT_EQ(values["EstimatedSize"].rfind("0x", 0), 0u);
  EXPECT_TRUE(Values("HKLM").empty()) << "an install for the current user leaves HKLM alone";

  // The installed collector, from a scheduled collection's command line.
  {
    testsupport::PtyPair pty;
    const auto records = dtsim::GeneratedRecords(12, 20);
    dtsim::SimulatorThread sim(pty.master_fd(), records);
    const int com = session_->ReserveComPort();
    session_->LinkCom(com, pty.slave_path());
    const std::string settings = folder + "\\out.txt,1," + std::to_string(com) + ",1,1,1,1,0,0,0,0,1,2";
    const RunResult run = Wine({host + "/Tallyport.exe", settings}, 90s);
    session_->ReleaseComPort(com);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string collected;
    for (const auto& r : records) collected += std::string(r.begin(), r.end()) + "\r\n";
    EXPECT_EQ(testsupport::ReadFile(host + "/out.txt"), collected);
  }

  Uninstall(host, {"/S"});
  std::set<std::string> kept = {"out.txt"};
  for (const auto& [name, text] : kUserFiles) kept.insert(name);
  EXPECT_EQ(Present(host), kept);
  EXPECT_FALSE(fs::exists(host + "/docs"));
  for (const auto& [name, text] : kUserFiles) EXPECT_EQ(testsupport::ReadFile(host + "/" + name), text) << name;
  EXPECT_FALSE(fs::exists(Shortcut()));
  EXPECT_TRUE(Values("HKCU").empty());
}

// For anyone who uses the computer: C:\Tallyport, the entry under HKLM, the
// shortcut in the common Start menu; the uninstaller finds that install by
// its entry.
TEST_F(Installer, ForAnyoneInstallsIntoCTallyportUnderHklm) {
  const std::string folder = "C:\\Tallyport";
  const std::string host = Host(folder);
  const std::string shortcut = Host("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs") + "/Tallyport.lnk";
  const RunResult install = Wine({SetupExe(), "/S", "/ALLUSERS"});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  EXPECT_EQ(Present(host), Expected());
  EXPECT_TRUE(fs::exists(shortcut));
  EXPECT_FALSE(fs::exists(Shortcut()));
  auto values = Values("HKLM");
  EXPECT_EQ(values["DisplayName"], "Tallyport and paiement");
  EXPECT_EQ(values["DisplayVersion"], kVersion);
  EXPECT_EQ(values["InstallLocation"], folder);
  EXPECT_EQ(values["UninstallString"], "\"" + folder + "\\uninstall.exe\" /ALLUSERS");
  EXPECT_EQ(values["QuietUninstallString"], "\"" + folder + "\\uninstall.exe\" /ALLUSERS /S");
  EXPECT_TRUE(Values("HKCU").empty());

  for (const auto& [name, text] : kUserFiles) std::ofstream(host + "/" + name, std::ios::binary) << text;
  Uninstall(host, {"/ALLUSERS", "/S"});
  std::set<std::string> kept;
  for (const auto& [name, text] : kUserFiles) kept.insert(name);
  EXPECT_EQ(Present(host), kept);
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_TRUE(Values("HKLM").empty());
}

}  // namespace
