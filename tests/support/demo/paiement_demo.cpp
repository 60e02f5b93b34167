// The paiement part of scripts/demo: one payment in automatic mode, as a till
// makes it. paiement.exe runs under Wine in a Wine session of its own, its COM
// port a pseudo-terminal served by the card terminal simulator; the demo
// prints what the till sees: the command line it ran and "resultat.paie".

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

// Windows-1252 text for a UTF-8 terminal.
std::string FromWindows1252(const std::string& text) {
  // u8 literals: narrow ones are compiled to Windows-1252.
  static const char8_t* const kHigh[32] = {
      u8"€", u8"?", u8"‚", u8"ƒ", u8"„", u8"…", u8"†", u8"‡", u8"ˆ", u8"‰", u8"Š", u8"‹", u8"Œ", u8"?", u8"Ž", u8"?",
      u8"?", u8"‘", u8"’", u8"“", u8"”", u8"•", u8"–", u8"—", u8"˜", u8"™", u8"š", u8"›", u8"œ", u8"?", u8"ž", u8"Ÿ"};
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      out += reinterpret_cast<const char*>(kHigh[c - 0x80]);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int Demo() {
  std::printf("Starting a Wine session of its own (a minute or so the first time)...\n");
  std::fflush(stdout);
  testsupport::Scenario scenario("paiement-demo");
  scenario.Install(testsupport::SourceDir() + "/dist/win64/paiement.exe");

  auto terminal = testsupport::Process::Start(
      {CARD_TERMINAL_SIM, "--pty", "--once", "--delay", "1500", "--response", "PAIEMENT ACCEPTE"});
  std::string pty;
  for (int i = 0; i < 500 && pty.empty(); ++i) {
    const std::string out = terminal->Output();
    if (out.find('\n') != std::string::npos) pty = out.substr(0, out.find('\n'));
    else std::this_thread::sleep_for(10ms);
  }
  if (pty.empty()) throw std::runtime_error("the card terminal simulator did not start: " + terminal->Errors());
  const int com = scenario.AttachPort(pty);
  std::ofstream(scenario.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=COM" << com << "\r\n";
  std::printf("The card terminal simulator serves %s, which is COM%d for paiement.exe.\n\n", pty.c_str(), com);

  const std::vector<std::string> args{"facture=F2026-0042", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=EUR"};
  std::string line = "paiement.exe";
  for (const std::string& a : args) line += " " + a;
  std::printf("The till runs, in the program folder:\n  %s\n\n", line.c_str());
  std::fflush(stdout);

  auto& program = scenario.Start("paiement.exe", args);
  if (!program.Wait(60s)) throw std::runtime_error("paiement.exe did not end within a minute");
  const std::string result = testsupport::ReadFile(scenario.Path("resultat.paie"));
  std::printf("paiement.exe has ended; the till reads resultat.paie (Windows-1252, CR LF):\n");
  std::size_t start = 0;
  for (std::size_t end; (end = result.find("\r\n", start)) != std::string::npos; start = end + 2)
    std::printf("  %s\n", FromWindows1252(result.substr(start, end - start)).c_str());
  terminal->Wait(5s);
  return result.rfind("erreur=0\r\n", 0) == 0 ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return Demo();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paiement demo: %s\n", e.what());
    return 1;
  }
}
