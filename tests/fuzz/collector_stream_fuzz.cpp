// The data terminal's byte stream as the collector's receiver reads it:
// chunks into CollectBytes, on a scripted port and virtual time, after the
// collector's READ. The script is a run of chunks, each a length byte
// (1..64) and the bytes that follow.
// Properties: every record stored had a good check-sum (the simulator's own
// encoding of it gives the same line) and the expected sequence value, but
// for the run's first record (the terminal may be in the middle of a
// transfer) and for the record after one the collector names as skipped,
// which has the next value; never
// the same whole line stored twice in a row; the output opened at most once
// in the run; the line buffer never holds more than its capacity; the
// collector answers only "ACK\r" or "NAK\r".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collection_fakes.h"
#include "run_state.h"
#include "exchange.h"
#include "fuzz_support.h"
#include "port_access.h"
#include "settings.h"
#include "terminal.h"

namespace {

struct Run {
  Run() { output.onEmit = [this] { Stored(); }; }

  // The line being stored, checked against what the simulator would send.
  void Stored() {
    const CollectionState& collection = run.state;
    const std::int32_t n = collection.lineLength;
    FUZZ_CHECK(n >= 4 && n <= kLineCapacity);
    const Bytes line(collection.lineBuffer, collection.lineBuffer + n);
    const Bytes data(line.begin() + 1, line.end() - 3);
    const std::uint8_t got = line[0];
    if (lastStored.empty()) {
      FUZZ_CHECK(collection.skippedCount == 0);
    } else if (collection.skippedCount != skipped) {
      FUZZ_CHECK(collection.skippedCount == skipped + 1);
      FUZZ_CHECK(got == (sequence + 1) % 10);
    } else {
      FUZZ_CHECK(got == sequence);
    }
    FUZZ_CHECK(dtsim::EncodeRecord(got, data) == line);
    FUZZ_CHECK(line != lastStored);
    lastStored = line;
    skipped = collection.skippedCount;
    sequence = static_cast<std::uint8_t>((got + 1) % 10);
  }

  using Bytes = std::vector<std::uint8_t>;
  testsupport::VirtualClock clock;
  testsupport::RecordingOutput output;
  testsupport::FakeWindow window;
  testsupport::ScriptedRun run{window};
  std::uint8_t sequence = 0;
  std::int32_t skipped = 0;
  Bytes lastStored;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run fuzzed;
  CollectionRun& run = fuzzed.run;
  const CollectionState& collection = run.state;
  FUZZ_CHECK(SendToTerminal(run, "READ\r", PollPeriod(run.settings)) == 1);
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = data[i++] % 64 + 1;
    const std::size_t end = std::min(size, i + n);
    const std::int32_t result = CollectBytes(run, data + i, static_cast<std::int32_t>(end - i));
    i = end;
    FUZZ_CHECK(collection.lineLength >= 0 && collection.lineLength <= kLineCapacity);
    FUZZ_CHECK(collection.lineBuffer[collection.lineLength] == 0);
    FUZZ_CHECK(fuzzed.output.Opens() <= 1);
    if (result <= 0) break;
    fuzzed.window.TakeNotices();
  }
  const std::vector<std::string> writes = fuzzed.run.terminal->Writes();
  for (std::size_t w = 1; w < writes.size(); ++w) FUZZ_CHECK(writes[w] == "ACK\\r" || writes[w] == "NAK\\r");
  return 0;
}
