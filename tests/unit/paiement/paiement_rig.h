#pragma once
// paiement's window headless: the application with a command line and an
// executable in a temp folder of its own, the window on virtual time, its port
// on an in-process wire whose far end the test plays (the card terminal), and
// message boxes answered at once and recorded as "caption / text".

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../terminal-driver/driver_rig.h"
#include "fmain.h"

struct PaiementRig {
  // The program as the till starts it with `args` (none: interactive mode),
  // on a platform whose decimal separator is `separator`, with the journal's
  // clocks `horloge`; `prepare` puts what earlier runs left in the program
  // folder before the window is made.
  explicit PaiementRig(const std::vector<std::string>& args = {}, char separator = ',',
                         const std::string& folderName = "", THorloge horloge = {},
                         const std::function<void(const std::string&)>& prepare = nullptr)
      : folder(MakeFolder()) {
    programFolder = folderName.empty() ? folder : folder + "/" + folderName;
    application = std::make_unique<TApplication>(loop, programFolder + "/paiement.exe", args);
    application->SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
      boxes.push_back(caption + " / " + text);
      boxFiles.push_back(std::filesystem::exists(programFolder + "/resultat.paie"));
    });
    application->SetShowMainForm(false);
    if (prepare) prepare(programFolder);
    FMain = new TFMain(application.get(), separator, std::move(horloge));
    FMain->ComPort1->SetLineOpener(wire.Opener());
    wire.onWrite = [this](const std::uint8_t* data, std::size_t n) { written.insert(written.end(), data, data + n); };
    if (application->ShowMainForm()) FMain->Show();  // as the application's Run does
  }

  ~PaiementRig() {
    application.reset();
    std::filesystem::remove_all(folder);
  }

  static std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "paiement-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    return pattern;
  }

  std::string File(const std::string& name) const {
    std::ifstream in(programFolder + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(programFolder + "/" + name); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(programFolder + "/" + name, std::ios::binary) << text;
  }

  // Automatic mode: the 100 ms start-up timer runs the payment command.
  void RunAutomaticStart() { loop.AdvanceBy(std::chrono::milliseconds(100)); }

  void Feed(const Bytes& chunk) {
    wire.Deliver(chunk);
    loop.RunPending();
  }
  Bytes TakeWritten() { return std::exchange(written, {}); }
  // The serial adapter is pulled out.
  void Unplug() {
    wire.Unplug();
    loop.RunPending();
  }

  // The terminal's side of a payment, after the till's ENQ: the request
  // accepted, then the response with status `stat` (extended form with
  // `texte` when the request asked for it), acknowledged and closed by EOT.
  void TerminalAcceptsRequest() {
    Feed({A_ACK});
    Feed({A_ACK});
  }
  void TerminalResponds(char stat, const std::string& texte = "") {
    Feed({A_ENQ});
    Feed(Reponse05(stat, FMain->LecteurCB1->QueryRep(), texte));
    Feed({A_EOT});
  }

  const std::vector<std::string>& Log() const { return FMain->Memo1->Lines().All(); }
  bool Logged(const std::string& line) const { return std::find(Log().begin(), Log().end(), line) != Log().end(); }
  // The request frame the till sent (ENQ and control bytes aside).
  std::string RequestFrame() const {
    for (std::size_t i = 0; i + 29 <= written.size(); ++i)
      if (written[i] == A_STX) return std::string(written.begin() + static_cast<std::ptrdiff_t>(i),
                                                  written.begin() + static_cast<std::ptrdiff_t>(i) + 29);
    return {};
  }

  std::string folder;         // removed at the end
  std::string programFolder;  // where paiement.exe "is"
  TVirtualEventLoop loop;     // outlives the application and its components
  MemoryWire wire;
  std::unique_ptr<TApplication> application;
  TFMain* FMain = nullptr;
  Bytes written;
  std::vector<std::string> boxes;
  std::vector<bool> boxFiles;  // whether resultat.paie existed when each box was shown
};

// A response text as the frame carries it: right-justified in 55 characters.
inline std::string Reponse55(const std::string& texte) { return std::string(55 - texte.size(), ' ') + texte; }
