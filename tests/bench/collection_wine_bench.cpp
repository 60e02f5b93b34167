// Records per second that Tallyport.exe takes in under Wine: the program as
// a user runs it (command-line settings, 115200 bit/s, Overwrite, CR LF, no
// dialog), its COM port a pseudo-terminal with the data terminal simulator
// at its other end, reached directly (SerialOrIrda) or through a Hayes modem
// (ModemCom), 1 000 records of 30 bytes into out.txt in the program's folder
// on the disk. The time is the transfer's, from the terminal's first READ to
// its OVER (collection_bench_watch.h), given also as a share of the 303
// records/s budget of a 115200 bit/s line.
//
// Needs dist/win64/Tallyport.exe; makes its own Wine session unless one is
// named by TP_E2E_SESSION_FILE.
//
//   scripts/bench-collection
//
// Not a test: the figures depend on the machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "collection_bench_watch.h"
#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRecordLength = 30;

// The settings' interface field: 1 RS232 or IrDA, 4 Modem - COM.
std::optional<double> CollectOnce(int interfaceField, bool traced, const std::vector<dtsim::Bytes>& records,
                                  std::string& problem) {
  testsupport::Scenario scenario("bench-collection-" + std::to_string(interfaceField));
  scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
  if (traced) std::ofstream(scenario.Path("Tallyport-trace.txt")).flush();
  testsupport::PtyPair pty;
  std::optional<dtsim::ModemOptions> modem;
  if (interfaceField == 4) modem = dtsim::ModemOptions{};
  dtsim::SimulatorThread sim(pty.master_fd(), records, {}, std::nullopt, nullptr, modem);
  const int com = scenario.AttachPort(pty.slave_path());
  // Path, interface, COM port, rate (115200), Overwrite, CR, LF, messages,
  // no viewing, no dialog, not kept online, polling time, delay.
  const std::string settings =
      "out.txt," + std::to_string(interfaceField) + "," + std::to_string(com) + ",1,1,1,1,1,0,0,0,1,2";
  bench::TransferWatch watch(sim);
  testsupport::Process& program = scenario.Start("Tallyport.exe", {settings});
  if (!program.Wait(300s)) {
    problem = "Tallyport.exe did not end";
    return std::nullopt;
  }
  if (traced && testsupport::ReadFile(scenario.Path("Tallyport-trace.txt")).empty()) {
    problem = "the trace stayed empty";
    return std::nullopt;
  }
  const dtsim::TerminalStats stats = sim.Stats();
  const std::string stored = testsupport::ReadFile(scenario.Path("out.txt"));
  if (stats.transfersCompleted != 1 || stats.recordsAcked != static_cast<int>(records.size()) ||
      stored.size() != records.size() * (kRecordLength + 2) || watch.Seconds() <= 0) {
    problem = "the collection did not complete: " + std::to_string(stats.recordsAcked) + " records acknowledged, " +
              std::to_string(stored.size()) + " bytes stored";
    return std::nullopt;
  }
  return watch.Seconds();
}

void CollectUnderWine(benchmark::State& state, int interfaceField) {
  const int count = static_cast<int>(state.range(0));
  const bool traced = state.range(1) != 0;
  const auto records = dtsim::GeneratedRecords(count, kRecordLength);
  double rate = 0;
  for (auto _ : state) {
    std::string problem;
    const std::optional<double> seconds = CollectOnce(interfaceField, traced, records, problem);
    if (!seconds) {
      state.SkipWithError(problem.c_str());
      break;
    }
    state.SetIterationTime(*seconds);
    rate = count / *seconds;
  }
  state.counters["records/s"] = rate;
  state.counters["of_budget"] = rate / bench::kBudgetRecordsPerSecond;
}

BENCHMARK_CAPTURE(CollectUnderWine, SerialOrIrda, 1)
    ->ArgNames({"", "trace"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(CollectUnderWine, ModemCom, 4)
    ->ArgNames({"", "trace"})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
