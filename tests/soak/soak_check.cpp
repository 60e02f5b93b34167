/*
 * Turns the texts a payment run leaves behind into verdicts, and holds the helpers the soaks share
 * for seeds, starting tools and relay rates. The readers reduce the simulator's log, the result
 * file and the relay's log to plain structs; Judge compares the terminal with the result,
 * JudgeJournal the journal with that same result. Both use the relay's traffic to tell a fault of
 * the line from a wrong outcome: an In stream is what one side sent, its Out stream what the other
 * side was given, so a difference between them arose on the line. No state is kept between calls.
 */
#include "soak_check.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "log_lines.h"
#include "options.h"

namespace {

// A log line without its "HH:MM:SS.mmm " stamp.
std::string Body(const std::string& line) { return line.size() > 13 ? line.substr(13) : std::string(); }

// Whole response frames (83 bytes, LRC right) found in a byte stream.
std::vector<Bytes> GoodFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  // Advances one byte at a time, even after a match, so stray bytes ahead of a good frame cannot
  // hide it.
  for (std::size_t i = 0; i + 83 <= stream.size(); ++i) {
    if (stream[i] != 0x02 || stream[i + 81] != 0x03) continue;
    std::uint8_t lrc = 0;
    // The XOR leaves out the leading 0x02 but takes in the closing 0x03: offsets 1 to 81, compared
    // with offset 82.
    for (std::size_t k = i + 1; k <= i + 81; ++k) lrc ^= stream[k];
    if (lrc == stream[i + 82]) frames.emplace_back(stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i) + 83);
  }
  return frames;
}

std::string Blanked(std::string text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and be blanked
  // too.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

}  // namespace

TerminalSaw ReadSimulatorLog(const std::string& log) {
  TerminalSaw saw;
  const std::string response = "response: status ";
  for (const std::string& line : testsupport::LogLines(log)) {
    const std::string body = Body(line);
    if (body.rfind(response, 0) == 0 && body.size() > response.size()) {
      saw.responseSent = true;
      saw.status = body[response.size()];
      const auto open = body.find(", text \"");
      // The 8 skips the opening mark, the 9 also drops the closing quote: in `response: status 0,
      // text "OK"` open is 18 and the size 29, so 2 characters are taken from 26.
      if (open != std::string::npos && body.back() == '"')
        Unescape(body.substr(open + 8, body.size() - open - 9), saw.text);
    } else if (body == "response acknowledged by the till") {
      saw.acknowledged = true;
    }
  }
  return saw;
}

ResultFile ReadResult(const std::string& file) {
  ResultFile r;
  const auto lines = testsupport::LogLines(file);
  // A first line without the prefix also leaves code -1, which no judge takes for an accepted
  // payment.
  if (lines.empty() || lines[0].rfind("erreur=", 0) != 0) return r;
  r.code = std::atoi(lines[0].c_str() + 7);
  if (lines.size() > 1 && lines[1].rfind("etat=", 0) == 0 && lines[1].size() > 5) {
    r.status = lines[1][5];
    // Cutting at the first and last semicolon keeps those inside the text: "etat=0;A;B;" gives
    // "A;B". With a single semicolon the text stays empty.
    const auto first = lines[1].find(';');
    const auto last = lines[1].rfind(';');
    if (first != std::string::npos && last > first) r.text = lines[1].substr(first + 1, last - first - 1);
  }
  return r;
}

RelayTraffic ReadRelayLog(const std::string& log) {
  RelayTraffic t;
  t.log = log;
  for (const std::string& line : testsupport::LogLines(log)) {
    const std::string body = Body(line);
    Bytes* target = nullptr;
    if (body.rfind("prog>dev rx ", 0) == 0) target = &t.toDeviceIn;
    else if (body.rfind("prog>dev tx ", 0) == 0) target = &t.toDeviceOut;
    else if (body.rfind("dev>prog rx ", 0) == 0) target = &t.toProgramIn;
    else if (body.rfind("dev>prog tx ", 0) == 0) target = &t.toProgramOut;
    // All four prefixes are 12 characters long; a fifth of another length would need its own
    // offset.
    if (target != nullptr) testsupport::AppendHexBytes(body.substr(12), *target);
    else if (body.find(" fault ") != std::string::npos || body.rfind("hanging up", 0) == 0) t.faults.push_back(line);
  }
  return t;
}

// Longer text loses its end, shorter text gains blanks in front: "OK" becomes 53 blanks and "OK".
std::string Justified55(const std::string& text) {
  const std::string kept = text.substr(0, 55);
  return std::string(55 - kept.size(), ' ') + kept;
}

Verdict Judge(const TerminalSaw& terminal, const ResultFile& result, const RelayTraffic& relay, std::string& why) {
  const std::string sentText = Justified55(terminal.text);
  const bool saysSent = result.code == 0 && terminal.responseSent && result.status == terminal.status &&
                        (result.text == sentText || result.text == Blanked(sentText));
  // A failure code is right only while the terminal has no ACK from the till; `why` is left
  // untouched on this path.
  if (saysSent || (!terminal.acknowledged && result.code != 0)) return Verdict::right;
  why = terminal.acknowledged ? "the terminal received our ACK of its response, the result does not give it"
                              : "the result says code 0 with a status or text the terminal did not send";
  // A frame the till took whole that the terminal never sent: the line
  // altered it without changing its XOR check.
  if (result.code == 0) {
    const auto sent = GoodFrames(relay.toProgramIn);
    for (const Bytes& f : GoodFrames(relay.toProgramOut))
      if (std::find(sent.begin(), sent.end(), f) == sent.end()) return Verdict::responseXorBlind;
  }
  // An ACK the line made: a flip or a doubled byte that the till never sent as one.
  const auto acks = [](const Bytes& b) { return std::count(b.begin(), b.end(), std::uint8_t{0x06}); };
  // Compares counts, not positions: one 0x06 read from the till and two written to the terminal
  // means the line made one.
  if (terminal.acknowledged && acks(relay.toDeviceOut) > acks(relay.toDeviceIn)) return Verdict::ackForgedOnLine;
  return Verdict::wrong;
}

namespace {

// A journal line's fields, as a spreadsheet reads them.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field and adds one per unquoted semicolon, so an empty last column still
  // counts towards the 14 expected.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Must come before the plain quote test: inside quotes a doubled quote is one literal
    // character, so `"a;b""c"` reads as `a;b"c`.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
    else if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

std::size_t Acks(const Bytes& b) { return static_cast<std::size_t>(std::count(b.begin(), b.end(), std::uint8_t{0x06})); }

}  // namespace

JournalVerdict JudgeJournal(const ResultFile& result, const RelayTraffic& relay, const std::string& journal,
                            std::string& issue, std::string& why) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : testsupport::LogLines(journal))
    if (!line.empty() && line.rfind("date;ligne;", 0) != 0) rows.push_back(Fields(line));
  issue.clear();
  // Checked before any column is read, since the indexes below rely on two rows of 14 fields. The
  // shared third field ties the outcome to its request.
  if (rows.size() != 2 || rows[0].size() != 14 || rows[1].size() != 14 || rows[0][1] != "demande" ||
      rows[1][1] != "resultat" || rows[0][2] != rows[1][2]) {
    why = "the journal does not hold exactly the request and its outcome";
    return JournalVerdict::wrong;
  }
  issue = rows[1][13];
  // Compared as text, so a missing result file matches only a journaled "-1".
  if (rows[1][9] != std::to_string(result.code)) {
    why = "the journal's code " + rows[1][9] + " is not the result file's";
    return JournalVerdict::wrong;
  }
  // A response accepted: its status tells; otherwise whether the terminal
  // acknowledged the request (its two ACKs, to our ENQ and to the frame).
  const bool response = !rows[1][10].empty();
  if (response) {
    const std::string expected = rows[1][10] == "0" ? "accepte" : "refuse";
    if (issue == expected && result.code == 0 && rows[1][10] == std::string(1, result.status)) return JournalVerdict::right;
    why = "a response with status " + rows[1][10] + " journaled as " + issue;
    return JournalVerdict::wrong;
  }
  // The terminal may have sent two ACKs while the till got one, or the reverse. Sent 2 and
  // received 1 excuses "non envoye" as ackLostOnLine; sent 1 and received 2 excuses "issue
  // inconnue" as ackMadeOnLine.
  const bool terminalAcked = Acks(relay.toProgramIn) >= 2;
  const bool tillGotAcks = Acks(relay.toProgramOut) >= 2;
  if (issue == "issue inconnue") {
    if (terminalAcked) return JournalVerdict::right;
    if (tillGotAcks) return JournalVerdict::ackMadeOnLine;
    why = "\"issue inconnue\" although the terminal never acknowledged the request";
    return JournalVerdict::wrong;
  }
  // With code 0 this outcome falls through to the final wrong verdict.
  if (issue == "non envoye" && result.code != 0) {
    if (!terminalAcked) return JournalVerdict::right;
    if (!tillGotAcks) return JournalVerdict::ackLostOnLine;
    why = "\"non envoye\" although the till got the terminal's acknowledgement";
    return JournalVerdict::wrong;
  }
  why = "no response, and the outcome " + issue + " with code " + rows[1][9];
  return JournalVerdict::wrong;
}

// Each step is reversible modulo 2^64, so different inputs never give the same value. Changing a
// constant changes the seeds derived from a run's seed, and older seeds would no longer replay the
// same run.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::unique_ptr<testsupport::Process> StartTool(const std::vector<std::string>& command, std::string& path) {
  auto process = testsupport::Process::Start(command);
  path.clear();
  // Waits about 5 seconds at most, in 10 ms steps. The process is returned even when no path came,
  // so callers must test `path`.
  for (int i = 0; i < 500 && path.empty(); ++i) {
    const std::string out = process->Output();
    // Waits for the line end, so a half-written path is never taken.
    if (out.find('\n') != std::string::npos) path = out.substr(0, out.find('\n'));
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return process;
}

bool TakeSharedOption(int argc, char** argv, int& i, std::uint64_t& seed, bool& seedGiven, std::vector<std::string>& rates) {
  // An option without a value is not taken and `i` stays put, leaving the caller to report it.
  if (i + 1 >= argc) return false;
  const std::string a = argv[i];
  if (a == "--seed") {
    seed = std::strtoull(argv[++i], nullptr, 10);
    seedGiven = true;
    return true;
  }
  if (a == "--flip" || a == "--drop" || a == "--dup" || a == "--split" || a == "--delay" || a == "--cut") {
    rates.push_back(a);
    // The value stays text, so forms such as "0.0005:1500" reach the relay unchanged.
    rates.push_back(argv[++i]);
    return true;
  }
  return false;
}

void OverrideRates(std::vector<std::string>& defaults, const std::vector<std::string>& given) {
  // Pairs apply in the order given, so the last of a repeated option wins; a name absent from the
  // defaults is ignored.
  for (std::size_t r = 0; r + 1 < given.size(); r += 2)
    for (std::size_t d = 0; d + 1 < defaults.size(); d += 2)
      if (defaults[d] == given[r]) defaults[d + 1] = given[r + 1];
}

std::string RatesText(const std::vector<std::string>& rates) {
  std::string text;
  // Drops the two dashes and puts a blank before each pair: "--flip", "0.002" prints as " flip
  // 0.002".
  for (std::size_t d = 0; d + 1 < rates.size(); d += 2) text += " " + rates[d].substr(2) + " " + rates[d + 1];
  return text;
}
