/*
 * Turns the simulator's argument list into a ParsedOptions value and converts text to and from
 * backslash escapes. ParseOptions walks the arguments once from left to right, writes each setting
 * straight into the result and stops at the first error; checks that involve two settings wait
 * until the walk is over. Whole numbers go through ParseCount, the response text through Unescape,
 * and hang-up states are matched against the spellings that HangupName returns. Nothing is kept
 * between calls, and failures come back as a false result or as error text.
 */
#include "options.h"

#include <cstdlib>

namespace {

// Writes value only on success: with max 8, "7" stores 7, while "9" and an empty text return false
// and leave value as it was.
bool ParseCount(const std::string& text, std::uint32_t max, std::uint32_t& value) {
  // The digit test refuses signs, spaces and fractions, some of which strtoul would accept or
  // skip. Nine digits give at most 999999999, which fits in 32 bits, so neither the conversion nor
  // the cast below can overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
  if (n > max) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

// The states a user may name. HangupAt::never is left out because ParseOptions uses it to mean "no
// match", so "--hangup-at never" is refused. A new state must be added here as well as in
// HangupName.
constexpr HangupAt kHangups[] = {HangupAt::enq, HangupAt::request, HangupAt::wait, HangupAt::response,
                                 HangupAt::after};

// Returns -1 for a character that is no hexadecimal digit, so callers test for a negative result.
// For 'b' the sum is 'b' - 'a' + 10 = 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ParseOptions compares the user's word with these strings, so changing one changes the command
// line. The return after the switch also covers a value outside the enumerators.
const char* HangupName(HangupAt at) {
  switch (at) {
    case HangupAt::enq: return "enq";
    case HangupAt::request: return "request";
    case HangupAt::wait: return "wait";
    case HangupAt::response: return "response";
    case HangupAt::after: return "after";
    case HangupAt::never: break;
  }
  return "never";
}

// The result is built while the text is read, so after a false return out holds the part converted
// before the error. The two arguments must be different strings, since clearing out would
// otherwise empty the source.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash. When the backslash was the last character
    // there is none, and the test ends the call before the switch reads it.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        // The index is on the x here, so the digits are one and two places further on. A digit
        // beyond the end of the text counts as -1, so a cut-off escape fails just as a wrong digit
        // does.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        // For \x41 this is 4 * 16 + 1 = 65, the letter A. Exactly two digits belong to the escape,
        // so \x412 gives A followed by the character 2.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string Escape(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed, which would make a byte such as 0xE9 negative. The unsigned copy
    // keeps the range test, the shift and the table index within 0 to 255.
    const auto b = static_cast<unsigned char>(c);
    // The named escapes are tested before the range test, which would otherwise write a carriage
    // return as \x0D. Byte 0xE9 reaches the range test, splits into 14 and 9, and comes out as
    // \xE9.
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\' || c == '"') (out += '\\') += c;
    else if (b < 0x20 || b > 0x7E) (out += "\\x") += std::string{digits[b >> 4], digits[b & 15]};
    else out += c;
  }
  return out;
}

// After an error the result still carries the settings read so far, so a caller must look at error
// before using options. When an option that takes a value is repeated, the last value stands.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  TerminalOptions& o = parsed.options;
  // Returns a copy of the result with the message set, so that a branch can report an error and
  // leave in one statement.
  auto fail = [&](const std::string& message) {
    parsed.error = message;
    return parsed;
  };
  // Device names are gathered and counted only after the loop, because --pty may stand before or
  // after them.
  std::vector<std::string> devices;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    // Only names that begin with two dashes are split, so a device path containing "=" stays
    // whole. The split is at the first "=", so "--response=erreur=0" gives the value "erreur=0".
    if (name.rfind("--", 0) == 0) {
      const auto eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
      }
    }
    // Options that take a value take the next argument when not given with "=".
    auto take = [&]() -> bool {
      // An empty value after "=" still counts as given, so "--response=" asks for an empty text
      // and does not swallow the next argument.
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      // Moving i here keeps the loop from reading the value again as a device name. The argument
      // is taken whatever it looks like, even when it begins with a dash.
      value = args[++i];
      return true;
    };
    std::uint32_t n = 0;
    if (name == "-h" || name == "--help") {
      // The walk goes on after this, so a mistake in a later argument is still reported as an
      // error.
      parsed.help = true;
    } else if (name == "--pty") {
      o.createPty = true;
    } else if (name == "--baud") {
      // The order of the tests matters: take fetches the text, ParseCount reads it, and only then
      // does n hold a number to compare with zero.
      if (!take() || !ParseCount(value, 4000000, n) || n == 0) return fail("--baud needs a rate in bits per second");
      o.line.baudRate = static_cast<std::int32_t>(n);
    } else if (name == "--data-bits") {
      // The upper limit passed to ParseCount and the lower test together leave 5 to 8.
      if (!take() || !ParseCount(value, 8, n) || n < 5) return fail("--data-bits is 5, 6, 7 or 8");
      o.line.dataBits = static_cast<int>(n);
    } else if (name == "--parity") {
      if (!take()) return fail("--parity needs a value");
      if (value == "none") o.line.parity = TParityBits::prNone;
      else if (value == "odd") o.line.parity = TParityBits::prOdd;
      else if (value == "even") o.line.parity = TParityBits::prEven;
      else if (value == "mark") o.line.parity = TParityBits::prMark;
      else if (value == "space") o.line.parity = TParityBits::prSpace;
      else return fail("--parity is none, odd, even, mark or space");
    } else if (name == "--stop-bits") {
      if (!take()) return fail("--stop-bits needs a value");
      // Compared as text because 1.5 is no whole number, so other spellings such as "2.0" are
      // refused.
      if (value == "1") o.line.stopBits = TStopBits::sbOneStopBit;
      else if (value == "1.5") o.line.stopBits = TStopBits::sbOne5StopBits;
      else if (value == "2") o.line.stopBits = TStopBits::sbTwoStopBits;
      else return fail("--stop-bits is 1, 1.5 or 2");
    } else if (name == "--status") {
      // The size is in bytes, so a character that arrives as two UTF-8 bytes is refused.
      if (!take() || value.size() != 1) return fail("--status needs exactly one character");
      o.status = value[0];
    } else if (name == "--response") {
      if (!take()) return fail("--response needs a text");
      if (!Unescape(value, o.response)) return fail("--response: a backslash starts \\r, \\n, \\t, \\\\ or \\xHH");
    } else if (name == "--delay") {
      // The number goes straight into the option, which keeps its earlier value if parsing fails.
      // The limit is one hour, and zero is allowed.
      if (!take() || !ParseCount(value, 3600000, o.delayMs)) return fail("--delay needs milliseconds");
    } else if (name == "--chunk") {
      // Zero is refused because a chunkSize of 0 already stands for a frame sent in one piece.
      if (!take() || !ParseCount(value, 1000, o.chunkSize) || o.chunkSize == 0) return fail("--chunk needs a size in bytes");
    } else if (name == "--chunk-pause") {
      if (!take() || !ParseCount(value, 60000, o.chunkPauseMs)) return fail("--chunk-pause needs milliseconds");
    } else if (name == "--byte-delay") {
      if (!take() || !ParseCount(value, 60000, o.byteDelayMs)) return fail("--byte-delay needs milliseconds");
    } else if (name == "--refuse-enq") {
      o.refuseEnq = true;
    } else if (name == "--refuse-frame") {
      o.refuseFrame = true;
    } else if (name == "--bad-lrc-once") {
      o.badLrcOnce = true;
    } else if (name == "--bad-lrc-always") {
      o.badLrcAlways = true;
    } else if (name == "--silent") {
      o.silent = true;
    } else if (name == "--damage-once") {
      o.damageOnce = true;
    } else if (name == "--no-eot") {
      o.noEot = true;
    } else if (name == "--repeat-response") {
      o.repeatResponse = true;
    } else if (name == "--die-mid-response") {
      o.dieMidResponse = true;
    } else if (name == "--hangup-at") {
      if (!take()) return fail("--hangup-at needs a state");
      // Cleared first because never marks "no match" below. Without this, a bad word after an
      // earlier valid --hangup-at would go unnoticed and leave the earlier state in place.
      o.hangupAt = HangupAt::never;
      for (const HangupAt at : kHangups)
        if (value == HangupName(at)) o.hangupAt = at;
      if (o.hangupAt == HangupAt::never) return fail("--hangup-at is enq, request, wait, response or after");
    } else if (name == "--once") {
      o.once = true;
    } else if (name == "--verbose") {
      // A lone dash is too short to be an option and is taken as a device name.
      o.verbose = true;
    } else if (name.size() > 1 && name[0] == '-') {
      return fail("unknown option " + name);
    } else {
      devices.push_back(name);
    }
    // The branch above has already set the flag, but the error ends the parse. A new flag must be
    // listed here too, or "--flag=no" would turn it on. The short -h needs no entry: "-h=1" is
    // never split and fails as an unknown option.
    if (hasValue && (name == "--pty" || name == "--refuse-enq" || name == "--refuse-frame" || name == "--bad-lrc-once" ||
                     name == "--bad-lrc-always" ||
                     name == "--silent" || name == "--damage-once" || name == "--no-eot" ||
                     name == "--repeat-response" || name == "--die-mid-response" || name == "--once" || name == "--verbose" || name == "--help"))
      return fail(name + " takes no value");
  }
  // Comes before the checks below so that --help by itself is not answered with a complaint about
  // a missing device.
  if (parsed.help) return parsed;
  if (o.createPty && !devices.empty()) return fail("give a device or --pty, not both");
  if (!o.createPty && devices.size() != 1) return fail("give one device to open, or --pty");
  // By now there is either exactly one device, or --pty and none, in which case the device name
  // stays empty.
  if (!devices.empty()) o.device = devices[0];
  // Both settings decide what follows the till's ACK of the response, and HelpText promises
  // opposite things: no EOT for one, a repeated frame and then EOT for the other.
  if (o.noEot && o.repeatResponse) return fail("--no-eot and --repeat-response exclude each other");
  return parsed;
}

// The raw string literals print backslashes and line breaks exactly as typed, and each one ends at
// a closing parenthesis followed by a double quote, so the text itself must not contain that pair.
// Defaults and allowed values are repeated here by hand; when TerminalOptions or ParseOptions
// changes, this text must follow.
std::string HelpText(const std::string& program) {
  return "Usage: " + program + R"( [options] DEVICE
       )" + program + R"( [options] --pty

Plays a card payment terminal on a serial line, for testing a till and
paiement without a real terminal. It answers the till's ENQ with ACK, checks
the request frame (LRC) and acknowledges it with ACK, waits for the till's
EOT, then after a delay sends ENQ, the response frame (the extended 83-byte
form when the request asks for it, else the short 28-byte form) and, once the
till has acknowledged it, EOT. Then it waits for the next request, until it
is stopped (Ctrl+C) or, with --once, after one transaction.

Every byte it receives (rx) and sends (tx) is logged in hexadecimal with a
timestamp on standard output, with a line for each request and response.

The line:
  DEVICE               the serial port to open, cabled to the till's port (a
                       null-modem cable or a pair of virtual COM ports): COM3 on
                       Windows (\\.\COM10 from COM10 on; COM10 alone does as
                       well), /dev/ttyUSB0 on Linux
  --pty                (Linux only; it does not exist on Windows) create a
                       pseudo-terminal, print its path as the first line of
                       output, and serve it; point the till at that path
  --baud N             bits per second (default 1200)
  --data-bits N        5, 6, 7 or 8 (default 7)
  --parity P           none, odd, even, mark or space (default even)
  --stop-bits N        1, 1.5 or 2 (default 1)

The answer:
  --status C           status character of the response (default 0: accepted;
                       2 makes paiement keep its window open)
  --response TEXT      response text of the extended response, right-justified
                       and cut to 55 characters (default "PAIEMENT ACCEPTE");
                       it may hold the C escapes \r \n \t \\ and \xHH (a
                       hexadecimal byte), e.g. "ACCEPTE\r\nerreur=0"
  --delay MS           pause between the till's EOT and the response, the time
                       a cardholder takes (default 1000)

Faults, to see how the till copes:
  --refuse-enq         answer every ENQ of the till with NAK (terminal busy)
  --refuse-frame       answer every request frame with NAK (as if its LRC were wrong)
  --bad-lrc-once       send the first response frame of the run with a wrong
                       LRC; when the till answers NAK, send the right frame
                       again at once, as a terminal retransmits
  --bad-lrc-always     send every response frame with a wrong LRC, and send it
                       again (wrong again) each time the till refuses it
  --damage-once        send the first response frame of the run with one bit
                       of its status byte flipped (its LRC left as computed);
                       when the till answers NAK, send the right frame again
  --silent             never answer anything (terminal switched off)
  --no-eot             after the till's ACK of the response, send no EOT
                       (the EOT lost on the line)
  --repeat-response    after the till's ACK of the response, send the same
                       frame again instead of EOT (as if that ACK were lost),
                       wait up to 2500 ms for the till's answer, then send EOT
  --die-mid-response   send the first piece of the response frame (--chunk N
                       bytes, 10 by default), then fall silent for good: the
                       simulator answers nothing more, even with --once, until
                       it is stopped
  --hangup-at STATE    close the line in STATE, as an unplugged adapter: on
                       --pty the pseudo-terminal goes, so the till's reads and
                       writes fail; then the simulator ends. STATE is one of
                         enq       the till's ENQ received, not answered
                         request   the till's request frame arriving, not acknowledged
                         wait      the cardholder's wait, once --delay has passed
                         response  in the response frame, after its first piece
                         after     the response acknowledged and the EOT sent
  --chunk N            send each frame in pieces of N bytes ...
  --chunk-pause MS     ... with this pause between pieces (default 50)
  --byte-delay MS      pause before every byte sent (a slow line; at 1200
                       bits/s a byte takes about 8 ms)

Other:
  --once               end after one transaction: exit status 0 when the till
                       acknowledged the response, 1 when the transaction failed
  --verbose            also log the terminal's own progress texts (Windows-1252)
  -h, --help           show this text

Every fault is logged when it happens. The line "response acknowledged by
the till" says the till's ACK of the response arrived; with
--repeat-response a further line says whether it acknowledged the copy too.

Options that take a value accept "--delay 500" and "--delay=500".
Exit status: 0 when stopped or done, 1 when --once saw a failed transaction
(or --hangup-at closed the line before the till acknowledged the response),
2 for a bad command line or a device that cannot be opened.

Examples:
  )" + program + R"(.exe COM4 --delay 3000 --status 0 --response "PAIEMENT ACCEPTE"   (Windows)
  )" + program + R"(.exe \\.\COM12 --status 2 --response "SOLDE INSUFFISANT"
  )" + program + R"( --pty --delay 3000                                       (Linux)
  )" + program + R"( /dev/ttyUSB0 --chunk 10 --byte-delay 8
)";
}
