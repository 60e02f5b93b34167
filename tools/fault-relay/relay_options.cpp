/*
 * Turns the relay's command line into options and supplies the texts that describe them.
 * ParseRelayOptions walks the arguments once, splits off or fetches each option's value, and has
 * ParseRate or ParseCount check it before going on. The first bad argument stops the walk and
 * comes back as an error message in the result, so printing and exit codes are left to the caller.
 */
#include "relay_options.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool ParseRate(const std::string& text, double& rate) {
  // The character check keeps out what strtod would accept by itself: leading blanks, hexadecimal,
  // "inf" and "nan". The minus is let in for exponents such as 1e-3; a negative rate falls to the
  // range check.
  if (text.empty() || text.find_first_not_of("0123456789.eE-") != std::string::npos) return false;
  char* end = nullptr;
  rate = std::strtod(text.c_str(), &end);
  // The end test refuses a number with a tail: "0.5.1" stops at the second point. The rate has
  // been written by then, so on false the caller must not use it.
  return *end == '\0' && rate >= 0 && rate <= 1;
}

bool ParseCount(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  // 20 digits is the length of the largest 64-bit value. strtoull would take a sign or leading
  // blanks, so only digits may reach it.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // On overflow strtoull returns the largest value, which a max of UINT64_MAX would let through;
  // only errno tells the two apart, and it must be cleared first.
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || n > max) return false;
  value = n;
  return true;
}

}  // namespace

ParsedRelayOptions ParseRelayOptions(const std::vector<std::string>& args) {
  ParsedRelayOptions parsed;
  RelayOptions& o = parsed.options;
  // Returns a copy of the result with the message set, so each error below is a single return.
  // Options read before the error stay in it, a help request included.
  auto fail = [&](const std::string& message) {
    parsed.error = message;
    return parsed;
  };
  std::vector<std::string> devices;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    // "--seed=42" becomes the name "--seed" and the value "42", cut at the first '='. Arguments
    // without the leading dashes are left whole, so a device path may contain '='.
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      value = name.substr(name.find('=') + 1);
      name.resize(name.find('='));
      hasValue = true;
    }
    // Moves the loop's own i past the value, so the next pass does not read it as an option or a
    // device. The value may start with a dash: "--flip -1" takes "-1" and then fails as a rate.
    auto take = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto rate = [&](double& r) { return take() && ParseRate(value, r); };
    std::uint64_t n = 0;
    if (name == "-h" || name == "--help") {
      if (hasValue) return fail("--help takes no value");
      parsed.help = true;
    } else if (name == "--seed") {
      if (!take() || !ParseCount(value, UINT64_MAX, o.seed)) return fail("--seed needs a whole number");
      o.seedGiven = true;
    } else if (name == "--flip") {
      if (!rate(o.rates.flip)) return fail("--flip needs a rate from 0 to 1");
    } else if (name == "--drop") {
      if (!rate(o.rates.drop)) return fail("--drop needs a rate from 0 to 1");
    } else if (name == "--dup") {
      if (!rate(o.rates.dup)) return fail("--dup needs a rate from 0 to 1");
    } else if (name == "--split") {
      if (!rate(o.rates.split)) return fail("--split needs a rate from 0 to 1");
    } else if (name == "--cut") {
      if (!rate(o.rates.cut)) return fail("--cut needs a rate from 0 to 1");
    } else if (name == "--delay") {
      // A missing value and a value without a colon both end as npos and share one message.
      // "0.001:3000" gives the rate 0.001 and 3000 ms.
      const auto colon = take() ? value.find(':') : std::string::npos;
      if (colon == std::string::npos || !ParseRate(value.substr(0, colon), o.rates.delay) ||
          !ParseCount(value.substr(colon + 1), 600000, n))
        return fail("--delay needs RATE:MS");
      o.rates.delayMs = static_cast<std::uint32_t>(n);
    } else if (name == "--split-pause") {
      // Zero is refused because a byte with no pause would share the due time of the one before
      // and leave in the same write, so the read would not be cut.
      if (!take() || !ParseCount(value, 60000, n) || n == 0) return fail("--split-pause needs milliseconds, at least 1");
      o.rates.splitMs = static_cast<std::uint32_t>(n);
    } else if (name == "--baud") {
      if (!take() || !ParseCount(value, 4000000, n) || n == 0) return fail("--baud needs a rate in bits per second");
      o.baud = static_cast<std::uint32_t>(n);
    } else if (name.size() > 1 && name[0] == '-') {
      // A lone "-" does not come here; it is counted as a device.
      return fail("unknown option " + name);
    } else {
      devices.push_back(name);
    }
  }
  // Comes before the device count, so --help works without a device.
  if (parsed.help) return parsed;
  if (devices.size() != 1) return fail("give one device to open");
  o.device = devices[0];
  return parsed;
}

std::string DescribeRates(const Rates& r) {
  char text[256];
  // snprintf never writes past the buffer; a longer text would be cut short.
  std::snprintf(text, sizeof text, "flip %g drop %g dup %g split %g (%u ms) delay %g (%u ms) cut %g", r.flip, r.drop,
                r.dup, r.split, r.splitMs, r.delay, r.delayMs, r.cut);
  return text;
}

std::string RelayHelpText(const std::string& program) {
  return "Usage: " + program + R"( [options] DEVICE

Stands on a serial line between a program and its device, and spoils the
line on purpose, to see how the program copes. It makes a pseudo-terminal for
the program (its path is the first line of output: point the program at it),
opens DEVICE (e.g. the path a device simulator printed), and relays bytes
both ways, with faults at the given rates.

Whether a byte meets a fault depends only on the seed, the direction and the
byte's position in that direction: the same seed over the same traffic gives
the same faults. The seed is printed on the second line; give it back with
--seed to replay a run.

Faults, each a chance per byte from 0 to 1 (default 0: none):
  --flip RATE          invert one of the byte's 7 data bits
  --drop RATE          lose the byte
  --dup RATE           send the byte twice
  --split RATE         pause briefly before the byte, so the read is cut there
  --split-pause MS     that pause (default 20)
  --delay RATE:MS      pause MS milliseconds before the byte (and so before
                       all that follows it in that direction)
  --cut RATE           hang up before the byte: both sides are closed, as an
                       unplugged adapter, and the relay ends

Other:
  --seed N             the seed (default: a random one)
  --baud N             DEVICE's speed when it is a real tty (default 1200);
                       both sides are raw, 8 bits
  -h, --help           show this text

Output: the program's side, the seed and the rates, then a timestamped line
for every read ("prog>dev rx ..." in hexadecimal), every write ("... tx ...")
and every fault ("prog>dev fault #12 flip bit 3: 30 -> 38", #12 being the
byte's position in that direction). When DEVICE goes away (the simulator
ended) the relay gives out what it holds, closes the program's side and ends.
It also ends on Ctrl+C or SIGTERM.
Exit status: 0, or 2 for a bad command line or a device that cannot be opened.

Example:
  )" + program + R"( /dev/pts/7 --seed 42 --flip 0.002 --drop 0.001 --delay 0.001:3000 --cut 0.0005
)";
}
