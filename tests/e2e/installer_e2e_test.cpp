// The x86_64 installer under Wine, each scenario in a Wine prefix of its own
// whose ANSI code page is 1252: a silent install for the current user, the
// installed-programs entry read back with `reg query`, a collection by the
// installed Tallyport.exe from the data terminal simulator, an upgrade over
// an older version that keeps the settings, the technician's tools only when
// chosen, a folder that the ANSI code page cannot name refused, and the
// uninstaller removing only what was installed.
//
// The install for anyone: Wine keeps no access list, knows no local group
// and shows every file as owned by the user who runs it (someone else than
// Administrators). So the shipped installer shows the refusal of a folder it
// cannot trust, and an installer made with the script's test seams (the
// group's SID given, Wine's user taken as a trusted owner, each account and
// access step written to a file) shows where each file goes and the exact
// access lists it sets, on a fresh install and over the older layout.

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
const std::set<std::string> kPrograms = {"paiement.exe", "Tallyport.exe"};
// "Tools for the technician", installed only when chosen.
const std::set<std::string> kTools = {"card_terminal_sim.exe", "data_terminal_sim.exe"};
// What an older install for anyone put in C:\Tallyport beside the programs.
const std::vector<std::string> kOlderLayout = {"uninstall.exe", "card_terminal_sim.exe", "data_terminal_sim.exe",
                                               "LICENSE",       "THIRD-PARTY-NOTICES.txt", "CHANGELOG.md",
                                               "docs/till-integration.md", "docs/images/paiement-interactive.png"};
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

// The seams of the install for anyone under Wine.
const std::string kGroupSid = "S-1-5-21-1-2-3-1001";
const std::string kWineUserSid = "S-1-5-21-0-0-0-1000";  // Wine's owner of every file
const std::string kSecurityLog = "C:\\security.log";
// The access lists, with the group's SID.
const std::string kFolderLocked = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const std::string kFolder = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;" + kGroupSid +
                            ")(A;OIIO;0x1301bf;;;" + kGroupSid + ")";
const std::string kProgram = "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;" + kGroupSid + ")";
const std::string kFile = "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1301bf;;;" + kGroupSid + ")";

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
  // and returns at once: it is done once it has removed itself and then,
  // when nothing else is left in it, its folder.
  void Uninstall(const std::string& host, const std::vector<std::string>& args) {
    std::vector<std::string> command{host + "/uninstall.exe"};
    command.insert(command.end(), args.begin(), args.end());
    const RunResult r = Wine(command);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto busy = [&] {
      return fs::exists(host + "/uninstall.exe") || (fs::is_directory(host) && fs::is_empty(host));
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (busy() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(200ms);
  }

  // Makes an installer of another version from the same staged files, with
  // the seams of the install for anyone when asked.
  std::string InstallerOfVersion(const std::string& version, bool seams = false) {
    const std::string out = session_->dir() + "/Tallyport-paiement-" + version + (seams ? "-seams" : "") +
                            "-win64-setup.exe";
    std::vector<std::string> command = {
        "makensis", "-V1", "-INPUTCHARSET", "UTF8", "-XTarget amd64-unicode", "-DVERSION=" + version,
        "-DSOURCE=" + StagedFolder(), "-DOUTFILE=" + out,
        "-DICON=" + testsupport::Win64BuildDir() + "/tallyport/tallyport.ico", "-DCOMPANY=Tallyport et paiement",
        "-DPRODUCT=Tallyport and paiement", "-DCOPYRIGHT=Copyright"};
    if (seams)
      command.insert(command.end(), {"-DTEST_GROUP_SID=" + kGroupSid, "-DTEST_OWNER_SID=" + kWineUserSid,
                                     "-DTEST_SECURITY_LOG=" + kSecurityLog});
    command.push_back(testsupport::SourceDir() + "/packaging/installer.nsi");
    const RunResult r = testsupport::Run(command, {}, 120s);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return out;
  }
  std::string InstallerWithSeams() { return InstallerOfVersion(kVersion, true); }

  // The account and access steps the installer with seams wrote, one a line;
  // the file starts afresh.
  std::vector<std::string> SecuritySteps() {
    std::vector<std::string> steps;
    std::istringstream lines(testsupport::ReadFile(Host(kSecurityLog)));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      steps.push_back(line);
    }
    fs::remove(Host(kSecurityLog));
    return steps;
  }

  // The files of the staged release, relative to its folder, with the
  // uninstaller and without the tools unless chosen: what an install must
  // hold. Those of the working folder only when it is apart.
  static std::set<std::string> Expected(bool tools, bool withPrograms = true) {
    std::set<std::string> files = {"uninstall.exe"};
    for (const auto& e : fs::recursive_directory_iterator(StagedFolder()))
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), StagedFolder()).generic_string());
    for (const auto& name : kTools)
      if (!tools) files.erase(name);
    for (const auto& name : kPrograms)
      if (!withPrograms) files.erase(name);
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

  // An older version first, with the technician's tools, and the files its
  // users made.
  const RunResult older = Wine({InstallerOfVersion("1.11.0"), "/S", "/TOOLS"});
  ASSERT_EQ(older.exit_code, 0) << older.err;
  ASSERT_EQ(Values("HKCU")["DisplayVersion"], "1.11.0");
  ASSERT_EQ(Present(host), Expected(true));
  for (const auto& [name, text] : kUserFiles) std::ofstream(host + "/" + name, std::ios::binary) << text;

  // This version over it, silently, into the same folder, without the tools.
  const RunResult install = Wine({SetupExe(), "/S"});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  for (const auto& [name, text] : kUserFiles) EXPECT_EQ(testsupport::ReadFile(host + "/" + name), text) << name;
  std::set<std::string> expected = Expected(false);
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

  // The collection's journal, named after the month it ended in: the user's too.
  std::string journal;
  for (const auto& entry : fs::directory_iterator(host)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Tallyport-journal-", 0) == 0) journal = name;
  }
  EXPECT_FALSE(journal.empty()) << "the collection has its journal line";

  Uninstall(host, {"/S"});
  std::set<std::string> kept = {"out.txt", journal};
  for (const auto& [name, text] : kUserFiles) kept.insert(name);
  EXPECT_EQ(Present(host), kept);
  EXPECT_FALSE(fs::exists(host + "/docs"));
  for (const auto& [name, text] : kUserFiles) EXPECT_EQ(testsupport::ReadFile(host + "/" + name), text) << name;
  EXPECT_FALSE(fs::exists(Shortcut()));
  EXPECT_TRUE(Values("HKCU").empty());
}

// For anyone who uses the computer: the two programs alone in C:\Tallyport;
// the uninstaller, the guides and the chosen tools in Program Files; the
// entry under HKLM and the shortcut in the common Start menu. The access
// lists in the order they are set: the folder locked before any file is
// written, the programs given their own, the folder opened to the group
// last. The uninstaller finds that install by its entry and keeps the group
// while the folder holds the users' files.
TEST_F(Installer, ForAnyoneSetsTheAccessListsAndKeepsOnlyTheProgramsInTheWorkingFolder) {
  const std::string folder = "C:\\Tallyport";
  const std::string host = Host(folder);
  const std::string shared = "C:\\Program Files\\Tallyport";
  const std::string shortcut = Host("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs") + "/Tallyport.lnk";
  const RunResult install =
      Wine({InstallerWithSeams(), "/S", "/ALLUSERS", "/TOOLS", "/MEMBERS=SHOP\\anne,SHOP\\bob"});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  EXPECT_EQ(Present(host), kPrograms);
  EXPECT_EQ(Present(Host(shared)), Expected(true, false));
  EXPECT_TRUE(fs::exists(shortcut));
  EXPECT_FALSE(fs::exists(Shortcut()));
  auto values = Values("HKLM");
  EXPECT_EQ(values["DisplayName"], "Tallyport and paiement");
  EXPECT_EQ(values["DisplayVersion"], kVersion);
  EXPECT_EQ(values["InstallLocation"], folder);
  EXPECT_EQ(values["DisplayIcon"], folder + "\\Tallyport.exe");
  EXPECT_EQ(values["UninstallString"], "\"" + shared + "\\uninstall.exe\" /ALLUSERS");
  EXPECT_EQ(values["QuietUninstallString"], "\"" + shared + "\\uninstall.exe\" /ALLUSERS /S");
  EXPECT_TRUE(Values("HKCU").empty());
  EXPECT_EQ(SecuritySteps(), (std::vector<std::string>{
                                 "made C:\\Tallyport",
                                 "owner of C:\\Tallyport: " + kWineUserSid,
                                 "access of C:\\Tallyport: " + kFolderLocked,
                                 "group Tallyport-paiement: 0",
                                 "member SHOP\\anne: 0",
                                 "member SHOP\\bob: 0",
                                 "group Tallyport-paiement is " + kGroupSid,
                                 "access of C:\\Tallyport\\paiement.exe: " + kProgram,
                                 "access of C:\\Tallyport\\Tallyport.exe: " + kProgram,
                                 "access of C:\\Tallyport: " + kFolder,
                             }));

  for (const auto& [name, text] : kUserFiles) std::ofstream(host + "/" + name, std::ios::binary) << text;
  Uninstall(Host(shared), {"/ALLUSERS", "/S"});
  std::set<std::string> kept;
  for (const auto& [name, text] : kUserFiles) kept.insert(name);
  EXPECT_EQ(Present(host), kept);
  EXPECT_FALSE(fs::exists(Host(shared)));
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_TRUE(Values("HKLM").empty());
  EXPECT_EQ(SecuritySteps(), std::vector<std::string>{}) << "the group stays while its members' files do";
}

// Over the older layout of the install for anyone (everything in
// C:\Tallyport, where Users could modify every file): the uninstaller, the
// guides, the notices and the tools leave the working folder, the users'
// files stay byte for byte and get the list a file made there gets, the
// programs get theirs, a folder a user made is left as it is. Uninstalled
// once the users' files are gone, the folder and the group go too.
TEST_F(Installer, ForAnyoneOverTheOlderLayoutResetsEveryFileAndMovesTheRestOut) {
  const std::string folder = "C:\\Tallyport";
  const std::string host = Host(folder);
  for (const auto& name : kOlderLayout) {
    fs::create_directories(fs::path(host + "/" + name).parent_path());
    std::ofstream(host + "/" + name, std::ios::binary) << "older";
  }
  for (const auto& name : kPrograms) std::ofstream(host + "/" + name, std::ios::binary) << "older";
  for (const auto& [name, text] : kUserFiles) std::ofstream(host + "/" + name, std::ios::binary) << text;
  fs::create_directories(host + "/Data");
  std::ofstream(host + "/Data/out.txt", std::ios::binary) << "records\r\n";
  const std::string key = "HKLM\\" + kKey;
  for (const auto& [name, data] : std::map<std::string, std::string>{
           {"DisplayVersion", "1.11.0"},
           {"InstallLocation", folder},
           {"UninstallString", "\"" + folder + "\\uninstall.exe\" /ALLUSERS"}})
    ASSERT_EQ(Wine({"reg", "add", key, "/v", name, "/d", data, "/f"}).exit_code, 0);

  const RunResult install = Wine({InstallerWithSeams(), "/S", "/ALLUSERS", "/MEMBERS=SHOP\\anne"});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  std::set<std::string> expected = kPrograms;
  for (const auto& [name, text] : kUserFiles) expected.insert(name);
  expected.insert("Data/out.txt");
  EXPECT_EQ(Present(host), expected);
  for (const auto& [name, text] : kUserFiles) EXPECT_EQ(testsupport::ReadFile(host + "/" + name), text) << name;
  for (const auto& name : kPrograms)
    EXPECT_EQ(testsupport::ReadFile(host + "/" + name), testsupport::ReadFile(StagedFolder() + "/" + name)) << name;
  EXPECT_EQ(Present(Host("C:\\Program Files\\Tallyport")), Expected(false, false));
  EXPECT_EQ(Values("HKLM")["UninstallString"], "\"C:\\Program Files\\Tallyport\\uninstall.exe\" /ALLUSERS");

  // The folder is locked first and opened to the group last; in between, in
  // the order the folder lists its files, what was there.
  const std::vector<std::string> first = {
      "owner of C:\\Tallyport: " + kWineUserSid,
      "access of C:\\Tallyport: " + kFolderLocked,
      "group Tallyport-paiement: 0",
      "member SHOP\\anne: 0",
      "group Tallyport-paiement is " + kGroupSid,
      "removed C:\\Tallyport\\docs",
  };
  const std::vector<std::string> last = {
      "access of C:\\Tallyport\\paiement.exe: " + kProgram,
      "access of C:\\Tallyport\\Tallyport.exe: " + kProgram,
      "access of C:\\Tallyport: " + kFolder,
  };
  std::multiset<std::string> between;
  for (const auto& name : {"uninstall.exe", "card_terminal_sim.exe", "data_terminal_sim.exe", "LICENSE",
                           "THIRD-PARTY-NOTICES.txt", "CHANGELOG.md"})
    between.insert("deleted C:\\Tallyport\\" + std::string(name));
  for (const auto& name : kPrograms) between.insert("access of C:\\Tallyport\\" + name + ": " + kProgram);
  for (const auto& [name, text] : kUserFiles) between.insert("access of C:\\Tallyport\\" + name + ": " + kFile);
  const std::vector<std::string> steps = SecuritySteps();
  ASSERT_EQ(steps.size(), first.size() + between.size() + last.size()) << ::testing::PrintToString(steps);
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + first.size()), first);
  EXPECT_EQ(std::multiset<std::string>(steps.begin() + first.size(), steps.end() - last.size()), between);
  EXPECT_EQ(std::vector<std::string>(steps.end() - last.size(), steps.end()), last);

  for (const auto& [name, text] : kUserFiles) fs::remove(host + "/" + name);
  fs::remove_all(host + "/Data");
  Uninstall(Host("C:\\Program Files\\Tallyport"), {"/ALLUSERS", "/S"});
  EXPECT_FALSE(fs::exists(host));
  EXPECT_EQ(SecuritySteps(), std::vector<std::string>{"deleted group Tallyport-paiement: 0"});
}

// The install for anyone refuses a folder it cannot trust, with exit code 5,
// and changes nothing: one that belongs to someone else than Administrators
// or SYSTEM (to the shipped installer, every folder under Wine does), one
// that holds other files (the installer with seams takes Wine's user for an
// administrator).
TEST_F(Installer, ForAnyoneRefusesAFolderItCannotTrustAndChangesNothing) {
  const struct {
    std::string setup;
    std::string folder;
    std::vector<std::string> steps;
  } cases[] = {
      {SetupExe(), "C:\\Tallyport", {}},
      {InstallerWithSeams(), "C:\\Shop", {"owner of C:\\Shop: " + kWineUserSid}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string host = Host(c.folder);
    fs::create_directories(host);
    std::ofstream(host + "/notes.txt", std::ios::binary) << "notes";
    const RunResult r = Wine({c.setup, "/S", "/ALLUSERS", "/D=" + c.folder});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_EQ(Present(host), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(testsupport::ReadFile(host + "/notes.txt"), "notes");
    EXPECT_FALSE(fs::exists(Host("C:\\Program Files\\Tallyport")));
    EXPECT_TRUE(Values("HKLM").empty());
    EXPECT_EQ(SecuritySteps(), c.steps);
    fs::remove_all(host);
  }
}

}  // namespace
