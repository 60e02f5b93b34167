// data_terminal_sim: plays a portable data terminal (and, on request, the IR
// cradle in front of it) on a serial device, for testing and demonstrating
// the collector without the hardware. See --help.

#include <getopt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "device_line.h"
#include "serve.h"

namespace {

// Printed with fputs on --help, so a percent sign would need no doubling here. The defaults it
// quotes (rate 115200, 10 records, 30 bytes) are set separately at the top of main, and the limits
// are checked in the option switch: change them together.
const char kUsage[] =
    "Usage: data_terminal_sim [OPTION]... DEVICE\n"
    "       data_terminal_sim [OPTION]... --pty          (Linux)\n"
    "Plays a portable data terminal on a serial device: answers \"READ\\r\" with\n"
    "\"ACK\\r\", sends its records (sequence byte, data, check-sum, CR), resends a\n"
    "record on \"NAK\\r\", goes on at \"ACK\\r\" and ends with \"OVER\\r\". Every byte\n"
    "is logged in hex with a timestamp.\n"
    "\n"
    "Device:\n"
    "  DEVICE               the port to serve, cabled to the collector's COM port\n"
    "                       (a null-modem cable or a pair of virtual COM ports):\n"
    "                       COM4 on Windows (\\\\.\\COM10 from COM10 on; COM10 alone\n"
    "                       does as well), /dev/ttyUSB0 on Linux\n"
    "  --pty                (Linux only; it does not exist on Windows) make a\n"
    "                       pseudo-terminal instead and print the path of its\n"
    "                       device on the first line\n"
    "  --baud RATE          rate of DEVICE: 9600, 19200, 38400, 57600 or 115200\n"
    "                       (default 115200; 8 data bits, no parity, 1 stop bit);\n"
    "                       set it to the collector's rate\n"
    "  --log FILE           write the hex log here (default: standard error)\n"
    "  --once               exit after the first completed transfer\n"
    "\n"
    "Records (record numbers count from 1):\n"
    "  --records FILE       serve the lines of FILE, one record per line\n"
    "  --generate N         serve N generated records (default 10)\n"
    "  --length L           data bytes of each generated record (default 30)\n"
    "  --spell WORD         serve generated records of high bytes (0x80..0xFF) whose\n"
    "                       line ends in WORD (ACK, NAK or OVER): the last data\n"
    "                       bytes and the check-sum bytes spell it; about 100\n"
    "                       bytes each, each made for its place in the transfer\n"
    "  --repeat             serve the records again at every READ (default: once,\n"
    "                       then READ gets \"ACK\\r\" and \"OVER\\r\")\n"
    "  --record-delay MS    pause before sending each record\n"
    "\n"
    "Faults:\n"
    "  --bad-checksum K     send record K with a wrong check-sum the first time\n"
    "  --wrong-sequence K   send record K with a wrong sequence value the first time\n"
    "  --duplicate K        send record K a second time after its ACK\n"
    "  --corrupt PERCENT    damage that share of record lines at random\n"
    "  --seed S             seed of --corrupt (default 1)\n"
    "  --refuse-read N      answer the first N READs with \"NAK\\r\"\n"
    "  --silent             never answer\n"
    "  --silent-after K     fall silent once record K is acknowledged\n"
    "  --unplug-after K     close the line once record K is acknowledged, as an\n"
    "                       unplugged adapter (on --pty the pseudo-terminal goes),\n"
    "                       and exit\n"
    "  --ack-over           answer READ with \"ACK\\r\" and \"OVER\\r\" at once\n"
    "  --read-delay MS      answer READ MS late (from 1000 on, the collector repeats\n"
    "                       its READ meanwhile)\n"
    "  --ack-read-in-transfer\n"
    "                       answer a READ that comes during a transfer at once with\n"
    "                       \"ACK\\r\" and go on with the next record and sequence\n"
    "                       (default: start the transfer again at sequence 0)\n"
    "  (--bad-checksum, --wrong-sequence and --duplicate may be repeated)\n"
    "\n"
    "IR cradle:\n"
    "  --cradle RATE        an IR cradle at RATE bps sits in front of the terminal:\n"
    "                       it answers the probe 0x0F only while the line runs at\n"
    "                       its rate, and switches rate on 0x07, a rate code ('2'\n"
    "                       9600, '3' 19200, '4' 38400, '5' 57600, '6' 115200), 'Q'.\n"
    "                       On --pty it reads the rate the collector set on the\n"
    "                       line. On a real line (DEVICE, and so always on\n"
    "                       Windows) it cannot see the collector's rate: the\n"
    "                       port opens at RATE (one of the rates of --baud, which\n"
    "                       is then left out), the cradle answers at the rate it\n"
    "                       is given, as if every byte came at its rate, and the\n"
    "                       port follows the cradle when it switches.\n"
    "\n"
    "Hayes modem:\n"
    "  --modem              a Hayes modem sits in front of the terminal: it answers\n"
    "                       AT commands with \"OK\"; once one sets it to answer\n"
    "                       calls (S0=1) the terminal calls: RING, CONNECT, then\n"
    "                       the terminal's exchange. \"ATH0\" during a call drops\n"
    "                       it (a pseudo-terminal carries no DTR to drop).\n"
    "  --modem-echo         echo commands until \"ATE0\"\n"
    "  --modem-error        answer every command \"ERROR\"\n"
    "  --rings N            RINGs before CONNECT (default 1)\n"
    "  --ring-after MS      from the answer that set auto-answer to the first RING\n"
    "                       (default 1500)\n"
    "\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 done (the line unplugged included), 1 the device failed\n"
    "(or could not be opened), 2 bad usage.\n"
    "\n"
    "Examples:\n"
    "  data_terminal_sim.exe COM4 --records records.txt           (Windows)\n"
    "  data_terminal_sim.exe \\\\.\\COM12 --baud 9600 --generate 50 --once\n"
    "  data_terminal_sim.exe COM4 --cradle 9600 --generate 5      (IR cradle)\n"
    "  data_terminal_sim --pty --records records.txt --once       (Linux)\n"
    "  data_terminal_sim /dev/ttyUSB0 --modem --rings 2\n";

// Set by the signal handler and polled by Simulator::Serve, which waits at most 100 ms for input
// before it looks again.
std::atomic<bool> stopRequested{false};

// Stores the flag and does no more, because a signal handler may not use stdio or take locks.
// Serve then returns Stopped, and the program exits with status 0.
void OnSignal(int) { stopRequested = true; }

// Returns the exit status for bad usage, so that main can report and leave in one statement. An
// unreadable record file and a log that cannot be opened end here as well, with status 2 and not
// 1.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "data_terminal_sim: %s\nTry 'data_terminal_sim --help'.\n", problem.c_str());
  return 2;
}

// Accepts a decimal number that fills the whole text and lies in low..high: "12" passes, "12x"
// fails because `end` stops at the x, and an empty text fails because `end` never moves. `value`
// is written even on failure, so callers must not go on with it then.
bool Number(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it; an old error would otherwise make a good
  // number fail.
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// The rates a real port may be opened at, for --baud and for --cradle without --pty. The usage
// text and two error messages in main repeat this list.
constexpr long kRates[] = {9600, 19200, 38400, 57600, 115200};

bool PortRate(long rate) { return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates); }

}  // namespace

int main(int argc, char** argv) {
  // Numbered from 1000 so that no option shares a value with a character such as '?', which
  // getopt_long returns for an option it rejects.
  enum {
    kPty = 1000, kBaud, kLog, kOnce, kRecords, kGenerate, kLength, kRepeat, kRecordDelay, kBadCheckSum,
    kWrongSequence, kDuplicate, kCorrupt, kSeed, kRefuseRead, kSilent, kSilentAfter, kUnplugAfter, kAckOver, kCradle,
    kModem, kModemEcho, kModemError, kRings, kRingAfter, kSpell, kReadDelay, kAckReadInTransfer, kHelp
  };
  // With a null flag pointer in the third place, getopt_long returns the fourth value, which the
  // switch below tests. The row of zeros ends the table and must stay last.
  static const option options[] = {
      {"pty", no_argument, nullptr, kPty},
      {"baud", required_argument, nullptr, kBaud},
      {"log", required_argument, nullptr, kLog},
      {"once", no_argument, nullptr, kOnce},
      {"records", required_argument, nullptr, kRecords},
      {"generate", required_argument, nullptr, kGenerate},
      {"length", required_argument, nullptr, kLength},
      {"repeat", no_argument, nullptr, kRepeat},
      {"record-delay", required_argument, nullptr, kRecordDelay},
      {"bad-checksum", required_argument, nullptr, kBadCheckSum},
      {"wrong-sequence", required_argument, nullptr, kWrongSequence},
      {"duplicate", required_argument, nullptr, kDuplicate},
      {"corrupt", required_argument, nullptr, kCorrupt},
      {"seed", required_argument, nullptr, kSeed},
      {"refuse-read", required_argument, nullptr, kRefuseRead},
      {"silent", no_argument, nullptr, kSilent},
      {"silent-after", required_argument, nullptr, kSilentAfter},
      {"unplug-after", required_argument, nullptr, kUnplugAfter},
      {"ack-over", no_argument, nullptr, kAckOver},
      {"cradle", required_argument, nullptr, kCradle},
      {"modem", no_argument, nullptr, kModem},
      {"modem-echo", no_argument, nullptr, kModemEcho},
      {"modem-error", no_argument, nullptr, kModemError},
      {"rings", required_argument, nullptr, kRings},
      {"ring-after", required_argument, nullptr, kRingAfter},
      {"spell", required_argument, nullptr, kSpell},
      {"read-delay", required_argument, nullptr, kReadDelay},
      {"ack-read-in-transfer", no_argument, nullptr, kAckReadInTransfer},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };

  std::string device, logPath, recordsPath, spell;
  // `baudGiven` tells an explicit --baud 115200 from the default of the same value; the check of
  // --cradle on a real line needs the difference.
  bool once = false, pty = false, baudGiven = false;
  long generate = 10, length = 30, value = 0, baud = 115200;
  dtsim::Faults faults;
  std::optional<std::uint32_t> cradle;
  bool modem = false;
  dtsim::ModemOptions modemOptions;
  // Keeps getopt_long from printing messages of its own, so that a bad option is reported once, by
  // Usage.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    const char* arg = optarg;
    switch (c) {
      case kPty: pty = true; break;
      case kBaud:
        // Number only bounds the value here; PortRate decides. 14400, for example, is within the
        // bounds but not in kRates, and is refused.
        if (!Number(arg, 1, 4000000, baud) || !PortRate(baud)) return Usage("--baud is 9600, 19200, 38400, 57600 or 115200");
        baudGiven = true;
        break;
      case kLog: logPath = arg; break;
      case kOnce: once = true; break;
      case kRecords: recordsPath = arg; break;
      case kGenerate:
        // Zero is allowed: with no records, a READ is answered with "ACK\r" and "OVER\r" at once.
        if (!Number(arg, 0, 1000000, generate)) return Usage("--generate wants a count");
        break;
      case kLength:
        // EncodeRecord adds four bytes (sequence, two check-sum bytes, CR), so the longest
        // generated line has 1024 bytes.
        if (!Number(arg, 0, 1020, length)) return Usage("--length wants 0 to 1020");
        break;
      case kRepeat: faults.repeat = true; break;
      case kRecordDelay:
        if (!Number(arg, 0, 600000, value)) return Usage("--record-delay wants milliseconds");
        faults.recordDelayMs = static_cast<int>(value);
        break;
      case kBadCheckSum:
      case kWrongSequence:
      case kDuplicate:
      case kSilentAfter:
      case kUnplugAfter:
        // Five options share this check, and the tests on `c` below store the number. The first
        // three collect into sets, so repeating them adds records; the last two hold a single
        // number, and the last one given counts.
        if (!Number(arg, 1, 1000000, value)) return Usage("a record number counts from 1");
        if (c == kBadCheckSum) faults.badCheckSum.insert(static_cast<int>(value));
        if (c == kWrongSequence) faults.wrongSequence.insert(static_cast<int>(value));
        if (c == kDuplicate) faults.duplicate.insert(static_cast<int>(value));
        if (c == kSilentAfter) faults.silentAfter = static_cast<int>(value);
        if (c == kUnplugAfter) faults.unplugAfter = static_cast<int>(value);
        break;
      case kCorrupt:
        if (!Number(arg, 0, 100, value)) return Usage("--corrupt wants 0 to 100");
        faults.corruptPercent = static_cast<int>(value);
        break;
      case kSeed:
        // The same seed with the same records and the same exchange damages the same lines, so a
        // run with --corrupt can be played again.
        if (!Number(arg, 0, 0x7FFFFFFF, value)) return Usage("--seed wants a number");
        faults.seed = static_cast<std::uint32_t>(value);
        break;
      case kRefuseRead:
        if (!Number(arg, 0, 1000000, value)) return Usage("--refuse-read wants a count");
        faults.refuseReads = static_cast<int>(value);
        break;
      case kSilent: faults.silent = true; break;
      case kAckOver: faults.ackThenOver = true; break;
      case kCradle:
        // Wider than the rates of a port, because a cradle on a pseudo-terminal has no port to
        // open. The stricter check waits until after the loop, when it is known whether --pty was
        // given, in whatever order the options came.
        if (!Number(arg, 1, 4000000, value)) return Usage("--cradle wants a rate in bps");
        cradle = static_cast<std::uint32_t>(value);
        break;
      case kModem: modem = true; break;
      // This and the other modem settings take effect only together with --modem: without it,
      // modemOptions is not passed to the simulator.
      case kModemEcho: modemOptions.echo = true; break;
      case kModemError: modemOptions.refuse = true; break;
      case kRings:
        if (!Number(arg, 1, 100, value)) return Usage("--rings wants 1 to 100");
        modemOptions.rings = static_cast<int>(value);
        break;
      case kRingAfter:
        if (!Number(arg, 0, 600000, value)) return Usage("--ring-after wants milliseconds");
        modemOptions.ringAfterMs = static_cast<int>(value);
        break;
      case kSpell:
        // SpellingRecord takes the last two letters for the check-sum and the rest as data, so the
        // word is checked before any record is built from it.
        if (!dtsim::IsSpellableWord(arg)) return Usage("--spell wants ACK, NAK or OVER");
        spell = arg;
        break;
      case kReadDelay:
        if (!Number(arg, 0, 600000, value)) return Usage("--read-delay wants milliseconds");
        faults.readDelayMs = static_cast<int>(value);
        break;
      case kAckReadInTransfer: faults.ackReadInTransfer = true; break;
      case kHelp: std::fputs(kUsage, stdout); return 0;
      default: return Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // What is left after the options is the device. getopt_long in glibc moves such words behind the
  // options, so DEVICE may also stand first, as in the examples of the usage text.
  if (optind < argc) device = argv[optind++];
  if (optind < argc) return Usage(std::string("unexpected argument ") + argv[optind]);
  // The two sides are equal when both a device and --pty are given, and also when neither is; both
  // cases are refused. An empty DEVICE argument counts as none.
  if (pty == !device.empty()) return Usage("name one DEVICE, or --pty");
  // The port opens at the cradle's rate, so a --baud beside it would be silently ignored; it is
  // refused even when the two agree.
  if (cradle && !pty && baudGiven) return Usage("on a real line --cradle sets its rate: leave out --baud");
  // Here the cradle's rate is also the rate of a real port, so it must be one of kRates. With
  // --pty another rate, such as 14400, remains possible.
  if (cradle && !pty && !PortRate(*cradle)) return Usage("on a real line --cradle is 9600, 19200, 38400, 57600 or 115200");
  // Simulator::Receive gives the bytes to the cradle before it looks for a modem, so with both set
  // the modem would never hear anything.
  if (cradle && modem) return Usage("--cradle and --modem exclude each other");
  if (!spell.empty() && !recordsPath.empty()) return Usage("--spell and --records exclude each other");

  std::vector<dtsim::Bytes> records;
  if (!recordsPath.empty()) {
    // Binary, so that line ends arrive unchanged on every platform; RecordsFromText takes off a CR
    // before the newline itself.
    std::ifstream in(recordsPath, std::ios::binary);
    if (!in) return Usage("cannot read " + recordsPath);
    std::ostringstream text;
    text << in.rdbuf();
    records = dtsim::RecordsFromText(text.str());
  } else if (!spell.empty()) {
    // --length plays no part here: the length of such a record follows from the sum its bytes must
    // reach.
    records = dtsim::SpellingRecords(static_cast<int>(generate), spell);
  } else {
    records = dtsim::GeneratedRecords(static_cast<int>(generate), static_cast<int>(length));
  }

  std::FILE* logFile = stderr;
  // Opened for appending, so the log of an earlier run is kept and this one follows it.
  if (!logPath.empty() && !(logFile = std::fopen(logPath.c_str(), "a"))) return Usage("cannot write " + logPath);

  std::string error;
  // On a real line the cradle's rate takes the place of --baud; a pseudo-terminal is made without
  // either. `served` must live until Serve has returned, because Serve works on its handle.
  const std::unique_ptr<dtsim::ServedDevice> served =
      pty ? dtsim::ServedDevice::MakePseudoTerminal(error)
          : dtsim::ServedDevice::Open(device, cradle ? *cradle : static_cast<std::uint32_t>(baud), error);
  if (!served) {
    std::fprintf(stderr, "data_terminal_sim: %s\n", error.c_str());
    return 1;
  }
  // With --pty `device` is still empty here; from now on it holds the name that is printed and
  // logged.
  device = served->name();
  if (pty) {
    std::printf("%s\n", device.c_str());
    // When stdout is a pipe it is buffered, and a script waiting for the path on the first line
    // would not see it while the simulator runs.
    std::fflush(stdout);
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Declared before the simulator, which keeps a reference to it, and so destroyed after it.
  dtsim::HexLog log(logFile);
  // The device did open, so a text left in `error` does not end the program; it is put on record
  // in the log.
  if (!error.empty()) log.Note(error);
  // Must come before the simulator is built, because records is moved into it and its size would
  // be lost.
  log.Note("serving " + std::to_string(records.size()) + " records on " + device +
           (cradle ? " behind an IR cradle at " + std::to_string(*cradle) + " bps" : "") +
           (modem ? " behind a Hayes modem" : ""));
  // An empty optional means no modem at all, whatever the other modem options were set to.
  dtsim::Simulator simulator(std::move(records), faults, cradle, log,
                             modem ? std::optional<dtsim::ModemOptions>(modemOptions) : std::nullopt);
  // An unplugged line takes the pseudo-terminal with it, and the simulator
  // ends: there is nothing left to serve.
  if (!served->ShowsCollectorRate()) simulator.CradleKeepsItsOwnRate();
  // Blocks until a signal, an unplugged line, a device failure or, with --once, a completed
  // transfer ends the serving.
  const dtsim::ServeEnd end = simulator.Serve(served->handle(), stopRequested, once);
  // Only a failed device counts as an error; an interrupt and --unplug-after both end with status
  // 0.
  return end == dtsim::ServeEnd::DeviceFailed ? 1 : 0;
}
