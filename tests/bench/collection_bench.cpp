// Records per second that a collection takes in over a pseudo-terminal at
// 115200 bps, with 30-byte records, into the output file: the real receiver
// thread, the POSIX serial device and the data terminal simulator. And, as a
// figure of its own, what storing one record costs now that each record is
// flushed to the disk before its ACK, beside the same write without flush.
//
//   build/native/tests/bench/collection_bench
//
// The files go to a temp folder under $TMPDIR (default /tmp): point it at
// the disk whose figure you want.
//
// Not a test: the figure depends on the machine, and the receiver paces
// itself (a 30 ms pause before each read, 10 ms after each answer).

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "collection_fakes.h"
#include "collection_run.h"
#include "run_state.h"
#include "exchange.h"
#include "output.h"
#include "process.h"
#include "pty_pair.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace {

void CollectOverPty(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto records = dtsim::GeneratedRecords(count, 30);
  const std::string folder = testsupport::MakeTempDir("tp-bench");
  SetSerialDeviceFolder(folder);
  testsupport::DriveFolder drives;
  for (auto _ : state) {
    testsupport::PtyPair pty;
    std::filesystem::remove(folder + "/com1");
    std::filesystem::create_symlink(pty.slave_path(), folder + "/com1");
    dtsim::SimulatorThread sim(pty.master_fd(), records);
    testsupport::FakeWindow window;
    settings = CollectorSettings{};
    settings.directory = "C:\\";
    settings.fileName = "bench.txt";
    if (StartCollection(window.logic, window.logic, window) != 1 || !SendToTerminal("READ\r", PollPeriod())) {
      state.SkipWithError("the run did not start");
      break;
    }
    bool complete = false;
    while (!complete) {
      for (const ReceiverNotice& n : window.TakeNotices()) {
        if (n.kind == ReceiverNotice::RunFailed) state.SkipWithError("the run failed");
        complete = complete || n.kind == ReceiverNotice::RunComplete || n.kind == ReceiverNotice::RunFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CloseCollection();
  }
  state.SetItemsProcessed(state.iterations() * count);
  SetSerialDeviceFolder("");
  std::filesystem::remove_all(folder);
}

// One 30-byte record with CR LF: EmitRecord as the collector stores it
// (written, then flushed to the disk), or only written to the file.
void StoreOneRecord(benchmark::State& state) {
  const bool flushed = state.range(0) != 0;
  testsupport::DriveFolder drives;
  settings = CollectorSettings{};
  settings.directory = "C:\\";
  settings.fileName = "store.txt";
  if (OpenOutputFile(settings.directory, settings.fileName) != 1) {
    state.SkipWithError("the output file did not open");
    return;
  }
  const std::string data = "000001 ABCDEFGHIJKLMNOPQRSTUVW";
  const std::string finished = data + "\r\n";
  const std::atomic<bool> typing{true};
  for (auto _ : state) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const bool stored = flushed ? EmitRecord(bytes, data.size(), typing) == 1
                                : outputFile.Write(finished.data(), finished.size()) == finished.size();
    if (!stored) {
      state.SkipWithError("the record was not stored");
      break;
    }
  }
  outputFile.Close();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flushed ? "written and flushed, as before its ACK" : "written only");
}

BENCHMARK(StoreOneRecord)->ArgName("flushed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(CollectOverPty)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
