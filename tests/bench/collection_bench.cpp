// Records per second that a collection takes in over a pseudo-terminal, with
// 30-byte records (34-byte lines), into an output file on the disk, each
// record flushed before its ACK: the receive window's logic, the real
// receiver thread and exchange over the POSIX serial device, and the data
// terminal simulator, with the terminal reached directly (SerialOrIrda) or
// through a Hayes modem (ModemCom). The time is the transfer's, from the
// terminal's first READ to its OVER: what comes before (opening, the modem's
// set-up and call) is not counted. Each figure is also given as a share of
// the 303 records/s that stop-and-wait allows on a 115200 bit/s line (a
// record and its "ACK\r" are 38 bytes, 3.3 ms). A pseudo-terminal has no
// line rate: the figure measures the collector's own pacing against what
// such a line would allow.
//
// Each with the line trace off and on (Tallyport-trace.txt beside the
// program, here C:\, fresh for each run), side by side.
//
// And, as figures of their own, what storing one record costs now that each
// record is flushed to the disk before its ACK, beside the same write
// without flush; and what the line trace adds to a record.
//
//   build/native/tests/bench/collection_bench
//   scripts/bench-collection    (this, and Tallyport.exe under Wine)
//
// The files go to a temp folder under $TMPDIR (default /tmp): point it at
// the disk whose figure you want. Not a test: the figures depend on the
// machine.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "collection_bench_watch.h"
#include "collection_fakes.h"
#include "collection_run.h"
#include "files_posix.h"
#include "line_trace.h"
#include "output.h"
#include "process.h"
#include "pty_pair.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "traced_device.h"

namespace {

constexpr int kRecordLength = 30;

// One collection of `count` records; the transfer's seconds, or none when it
// did not complete.
std::optional<double> CollectOnce(InterfaceType type, const std::vector<dtsim::Bytes>& records,
                                  const std::string& folder, bool traced) {
  const std::string programDirectory = "C:\\";
  const std::string trace = HostPath(programDirectory + kTraceFileName);
  std::filesystem::remove(trace);
  if (traced) std::ofstream(trace).flush();
  testsupport::PtyPair pty;
  std::filesystem::remove(folder + "/com1");
  std::filesystem::create_symlink(pty.slave_path(), folder + "/com1");
  std::optional<dtsim::ModemOptions> modem;
  if (type == InterfaceType::ModemCom) modem = dtsim::ModemOptions{};
  dtsim::SimulatorThread sim(pty.master_fd(), records, {}, std::nullopt, nullptr, modem);
  testsupport::FakeMessageBoxes boxes;
  testsupport::FakeWindow window;
  window.context.programDirectory = programDirectory;
  CollectorSettings& settings = window.context.settings;
  settings.interfaceType = type;
  settings.comPort = 1;
  settings.baudIndex = 0;
  settings.saveMode = SaveMode::Overwrite;
  settings.directory = "C:\\";
  settings.fileName = "bench.txt";
  settings.viewData = 0;
  bench::TransferWatch watch(sim);
  testsupport::StartWindow(window);
  testsupport::RunWindowForReal(window, 300000);
  if (!window.ended) window.logic.Command(kAbortButton);
  const dtsim::TerminalStats stats = sim.Stats();
  if (stats.transfersCompleted != 1 || stats.recordsAcked != static_cast<int>(records.size()) ||
      !boxes.shown.empty() || (traced && std::filesystem::file_size(trace) == 0))
    return std::nullopt;
  return watch.Seconds();
}

void Collect(benchmark::State& state, InterfaceType type) {
  const int count = static_cast<int>(state.range(0));
  const bool traced = state.range(1) != 0;
  const auto records = dtsim::GeneratedRecords(count, kRecordLength);
  const std::string folder = testsupport::MakeTempDir("tp-bench");
  SetSerialDeviceFolder(folder);
  testsupport::DriveFolder drives;  // C:, in a temp folder on the disk
  double rate = 0;
  for (auto _ : state) {
    const std::optional<double> seconds = CollectOnce(type, records, folder, traced);
    if (!seconds) {
      state.SkipWithError("the collection did not complete");
      break;
    }
    state.SetIterationTime(*seconds);
    rate = count / *seconds;
  }
  state.counters["records/s"] = rate;
  state.counters["of_budget"] = rate / bench::kBudgetRecordsPerSecond;
  SetSerialDeviceFolder("");
  std::filesystem::remove_all(folder);
}

// One 30-byte record with CR LF: EmitRecord as the collector stores it
// (written, then flushed to the disk), or only written to the file.
void StoreOneRecord(benchmark::State& state) {
  const bool flushed = state.range(0) != 0;
  testsupport::DriveFolder drives;
  CollectorSettings settings;
  settings.directory = "C:\\";
  settings.fileName = "store.txt";
  RunOutput output;
  if (OpenOutputFile(output.file, settings.saveMode, settings.directory, settings.fileName) != 1) {
    state.SkipWithError("the output file did not open");
    return;
  }
  const std::string data = "000001 ABCDEFGHIJKLMNOPQRSTUVW";
  const std::string finished = data + "\r\n";
  const std::atomic<bool> typing{true};
  for (auto _ : state) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const bool stored = flushed ? EmitRecord(output, settings, bytes, data.size(), typing) == 1
                                : output.file.Write(finished.data(), finished.size()) == finished.size();
    if (!stored) {
      state.SkipWithError("the record was not stored");
      break;
    }
  }
  output.file.Close();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(flushed ? "written and flushed, as before its ACK" : "written only");
}

// The line trace's share of one record: the record's line in and its ACK
// out, each formatted and appended to the trace file on the disk.
void TraceOneRecord(benchmark::State& state) {
  testsupport::DriveFolder drives;
  const std::string path = "C:\\" + std::string(kTraceFileName);
  std::ofstream(HostPath(path)).flush();
  LineTrace trace(HostPath(path), TraceFileStart::OnlyIfPresent, "Tallyport");
  const std::string line = "000001 ABCDEFGHIJKLMNOPQRSTUVW;1A2B\r";
  const std::string ack = "ACK\r";
  for (auto _ : state) {
    trace.Chunk(false, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    trace.Chunk(true, reinterpret_cast<const std::uint8_t*>(ack.data()), ack.size());
  }
  if (!trace.On()) state.SkipWithError("the trace turned itself off");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(TraceOneRecord)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(StoreOneRecord)
    ->ArgName("flushed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(Collect, SerialOrIrda, InterfaceType::SerialOrIrda)
    ->ArgNames({"", "trace"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(Collect, ModemCom, InterfaceType::ModemCom)
    ->ArgNames({"", "trace"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
