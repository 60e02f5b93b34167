#pragma once
// What the fault-injection runs share (seeds, the relay's command line and
// log), and what they check for each payment: the result file against what
// the card terminal saw, with the relay's log to explain it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

using Bytes = std::vector<std::uint8_t>;

// From the simulator's log.
struct TerminalSaw {
  bool responseSent = false;
  char status = 0;
  std::string text;         // as given, before the frame's justification
  bool acknowledged = false;  // the till's ACK of the response arrived
};
TerminalSaw ReadSimulatorLog(const std::string& log);

// From resultat.paie; code -1 when there is no file or no first line.
struct ResultFile {
  int code = -1;
  char status = 0;
  std::string text;
};
ResultFile ReadResult(const std::string& file);

// From the relay's log: the bytes read and written in each direction, and
// its fault lines.
struct RelayTraffic {
  Bytes toDeviceIn, toDeviceOut, toProgramIn, toProgramOut;
  std::vector<std::string> faults;  // the lines as logged
  std::string log;                  // the whole log, for a run worth a look
};
RelayTraffic ReadRelayLog(const std::string& log);

enum class Verdict {
  right,
  wrong,
  ackForgedOnLine,     // the terminal took for our ACK a byte the line made
  responseXorBlind,    // the till accepted a frame the line altered behind a good LRC
};

// The response text as the frame carries it (55 characters, right-justified)
// and as the result file may write it (bytes below 0x20 as blanks).
std::string Justified55(const std::string& text);

Verdict Judge(const TerminalSaw& terminal, const ResultFile& result, const RelayTraffic& relay, std::string& why);

// The payment journal of one payment's run (the texts of its files): one
// request and its outcome, the outcome the one the result file and the line
// tell. `issue` is the outcome written, empty when there is none.
enum class JournalVerdict {
  right,
  wrong,
  ackLostOnLine,  // "non envoye": the terminal acknowledged the request, the till never got that ACK
  ackMadeOnLine,  // "issue inconnue": the till took for the terminal's ACK a byte the line made
};
JournalVerdict JudgeJournal(const ResultFile& result, const RelayTraffic& relay, const std::string& journal,
                            std::string& issue, std::string& why);

// A well-mixed 64-bit value of x: seeds of the parts of a run from its seed.
std::uint64_t Mix(std::uint64_t x);

// Starts a tool that prints a path as its first line; empty path on failure.
std::unique_ptr<testsupport::Process> StartTool(const std::vector<std::string>& command, std::string& path);

// The relay's rates as option pairs ("--flip", "0.002", ...): those given
// replace their defaults one by one; and as the soaks print them.
// The options every soak takes, --seed N and the relay's rates (--flip R and
// the like, gathered as pairs into `rates`): true when argv[i] is one, with i
// moved onto its value.
bool TakeSharedOption(int argc, char** argv, int& i, std::uint64_t& seed, bool& seedGiven, std::vector<std::string>& rates);
void OverrideRates(std::vector<std::string>& defaults, const std::vector<std::string>& given);
std::string RatesText(const std::vector<std::string>& rates);
