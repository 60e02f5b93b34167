// Records per second that a collection takes in over a pseudo-terminal at
// 115200 bps, with 30-byte records, into the output file: the real receiver
// thread, the POSIX serial device and the data terminal simulator.
//
//   build/native/tests/benchmarks/collection_bench
//
// Not a test: the figure depends on the machine, and the receiver paces
// itself (a 30 ms pause before each read, 10 ms after each answer).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "collection_fakes.h"
#include "collection_run.h"
#include "run_state.h"
#include "exchange.h"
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

BENCHMARK(CollectOverPty)->Arg(200)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
