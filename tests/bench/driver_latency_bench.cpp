// How long the driver takes to answer: from the write of a chunk's last byte
// into a pty to the driver's answer byte being readable on the pty, with the
// driver (terminal role) on its own thread and poll loop, reading the pty's
// slave through the POSIX TComPort, as the simulator and the tests run it.
//
//   build/native/tests/bench/driver_latency_bench
//
// Each repetition is one answer; compare the medians.

#include <poll.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "event_loop.h"
#include "lecteur_cb.h"
#include "pty_pair.h"
#include "till_request.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Bytes;

// A terminal-role driver serving the pty's slave from a thread of its own.
class DriverThread {
 public:
  DriverThread() {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
      auto loop = CreatePlatformEventLoop();
      TComponent root(nullptr);
      auto* port = new TComPort(&root);
      auto* driver = new TLecteurCB(&root, '.');
      driver->SETCOMPORT(port);
      port->SetPort(pty_.slave_path());
      driver->SetCaisse(false);
      driver->SetOnEtape(TDoEtape([this](TObject*, const std::string& text) {
        if (text.rfind("Reception d'octet :", 0) == 0) ++chunks_;
      }));
      if (driver->CONNECT() != ERROR_OK || driver->START() != ERROR_OK) throw std::runtime_error("driver not started");
      loop_ = loop.get();
      ready.set_value();
      loop->Run();
    });
    ready.get_future().wait();
  }
  ~DriverThread() {
    TEventLoop* loop = loop_;
    loop->Post([loop] { loop->Quit(); });
    thread_.join();
  }

  // Writes `chunk` and waits for one answer byte; returns the seconds between.
  double Answer(const Bytes& chunk) {
    const auto start = Clock::now();
    pty_.Write(chunk);
    pollfd p{pty_.master_fd(), POLLIN, 0};
    std::uint8_t answer = 0;
    if (poll(&p, 1, 2000) != 1 || read(pty_.master_fd(), &answer, 1) != 1) throw std::runtime_error("no answer");
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Writes `chunk` that gets no answer, and waits until the driver has taken
  // it, so that it never arrives together with the next one.
  void Send(const Bytes& chunk) {
    const int before = chunks_;
    pty_.Write(chunk);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (chunks_ == before) {
      if (Clock::now() > deadline) throw std::runtime_error("chunk not taken");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

 private:
  testsupport::PtyPair pty_;
  std::thread thread_;
  TEventLoop* loop_ = nullptr;
  std::atomic<int> chunks_{0};  // chunks the driver has received
};

DriverThread& Driver() {
  static DriverThread driver;
  return driver;
}

// ENQ, a chunk of one byte, answered with ACK.
void EnqToAck(benchmark::State& state) {
  for (auto _ : state) {
    state.SetIterationTime(Driver().Answer({A_ENQ}));
    Driver().Send({A_EOT});  // back to waiting for ENQ
  }
}

// The last 9 bytes of a request frame, answered with ACK once the frame is checked.
void LastChunkOfAFrameToAck(benchmark::State& state) {
  const Bytes frame = Frame("05000012500" "10" "978" "          ");
  const Bytes head(frame.begin(), frame.begin() + 20), tail(frame.begin() + 20, frame.end());
  for (auto _ : state) {
    Driver().Answer({A_ENQ});
    Driver().Send(head);
    state.SetIterationTime(Driver().Answer(tail));
    Driver().Send({A_EOT});  // ends the exchange: waiting for ENQ again
  }
}

BENCHMARK(EnqToAck)->UseManualTime()->Iterations(1)->Repetitions(400)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(LastChunkOfAFrameToAck)->UseManualTime()->Iterations(1)->Repetitions(400)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
