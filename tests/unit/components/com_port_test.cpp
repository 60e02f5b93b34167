// TComPort's received-characters event, over an in-process line on virtual time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_port.h"
#include "memory_serial_line.h"
#include "virtual_event_loop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PortBench {
  PortBench() {
    port = new TComPort(&root);
    port->SetLineOpener(wire.Opener());
    port->SetOnRxChar(TRxCharEvent([this](TObject*, std::int32_t count) {
      counts.push_back(count);
      Bytes chunk(static_cast<std::size_t>(count));
      port->Read(chunk.data(), count);
      received.insert(received.end(), chunk.begin(), chunk.end());
    }));
  }
  TVirtualEventLoop loop;
  TComponent root{nullptr};
  MemoryWire wire;
  TComPort* port;
  std::vector<std::int32_t> counts;
  Bytes received;
};

TEST(ComPort, RaisesTheEventOnTheLoopWithTheWaitingCount) {
  PortBench bench;
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver({1, 2, 3});
  EXPECT_TRUE(bench.counts.empty());  // not from inside the line's delivery
  bench.loop.RunPending();
  EXPECT_EQ(bench.counts, std::vector<std::int32_t>{3});
  EXPECT_EQ(bench.received, (Bytes{1, 2, 3}));
}

TEST(ComPort, BurstsThatArriveBeforeTheLoopRunsMakeOneEvent) {
  PortBench bench;
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver({1});
  bench.wire.Deliver({2, 3});
  bench.loop.RunPending();
  EXPECT_EQ(bench.counts, std::vector<std::int32_t>{3});
}

TEST(ComPort, OneEventReportsAtMostTheInputQueue) {
  PortBench bench;
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver(Bytes(2500, 7));
  bench.loop.RunPending();
  EXPECT_EQ(bench.counts, (std::vector<std::int32_t>{1024, 1024, 452}));
  EXPECT_EQ(bench.received.size(), 2500u);
}

TEST(ComPort, UnreadBytesWaitForTheNextArrival) {
  PortBench bench;
  bench.port->SetOnRxChar(TRxCharEvent([&](TObject*, std::int32_t count) { bench.counts.push_back(count); }));
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver({1, 2});
  bench.loop.RunPending();
  bench.wire.Deliver({3});
  bench.loop.RunPending();
  EXPECT_EQ(bench.counts, (std::vector<std::int32_t>{2, 3}));
  std::uint8_t buffer[8];
  EXPECT_EQ(bench.port->Read(buffer, 8), 3);
}

TEST(ComPort, ClosingInsideTheEventDropsWhatFollows) {
  PortBench bench;
  bench.port->SetOnRxChar(TRxCharEvent([&](TObject*, std::int32_t count) {
    bench.counts.push_back(count);
    bench.port->Close();
  }));
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver({1, 2});
  bench.loop.RunPending();
  bench.wire.Deliver({3});
  bench.loop.RunPending();
  EXPECT_EQ(bench.counts, std::vector<std::int32_t>{2});
  EXPECT_FALSE(bench.port->Connected());
  EXPECT_EQ(bench.port->InputCount(), 0);
}

TEST(ComPort, ADeliveryQueuedBeforeCloseIsNotRaisedAfterIt) {
  PortBench bench;
  ASSERT_TRUE(bench.port->Open());
  bench.wire.Deliver({1});
  bench.port->Close();
  ASSERT_TRUE(bench.port->Open());
  bench.loop.RunPending();
  EXPECT_TRUE(bench.counts.empty());
}

// What the driver relies on to end a transaction when an adapter is pulled.
TEST(ComPort, ALostDeviceIsReportedOnceAfterTheBytesBeforeIt) {
  const struct {
    const char* name;
    bool byWrite;
  } rows[] = {{"reads fail", false}, {"a write fails", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PortBench bench;
    std::vector<std::string> seen;
    bench.port->SetOnLost(TNotifyEvent([&](TObject*) { seen.push_back("lost after " + std::to_string(bench.received.size())); }));
    ASSERT_TRUE(bench.port->Open());
    bench.wire.Deliver({1, 2});
    if (row.byWrite) {
      bench.wire.failWrites = true;
      const std::uint8_t byte = 6;
      EXPECT_EQ(bench.port->Write(&byte, 1), 0);
      EXPECT_TRUE(seen.empty());  // not from inside the writer's own code
      EXPECT_EQ(bench.port->Write(&byte, 1), 0);
    } else {
      bench.wire.Unplug();
    }
    bench.loop.RunPending();
    bench.loop.RunPending();
    EXPECT_EQ(seen, std::vector<std::string>{"lost after 2"});
    EXPECT_TRUE(bench.port->Connected());  // until the owner closes it
    bench.port->Close();
    bench.wire.failWrites = false;
    ASSERT_TRUE(bench.port->Open());  // the device is back
    bench.loop.RunPending();
    EXPECT_EQ(seen.size(), 1u);
  }
}

TEST(ComPort, ClosedPortWritesNothing) {
  PortBench bench;
  Bytes written;
  bench.wire.onWrite = [&](const std::uint8_t* d, std::size_t n) { written.insert(written.end(), d, d + n); };
  const std::uint8_t byte = 6;
  EXPECT_EQ(bench.port->Write(&byte, 1), 0);
  ASSERT_TRUE(bench.port->Open());
  EXPECT_EQ(bench.port->Write(&byte, 1), 1);
  EXPECT_EQ(written, Bytes{6});
}

TEST(ComPort, OpenFailsOnAnAbsentDeviceAndOpensWithTheCurrentSettings) {
  PortBench bench;
  bench.wire.present = false;
  EXPECT_FALSE(bench.port->Open());
  EXPECT_FALSE(bench.port->Connected());

  bench.wire.present = true;
  bench.port->SetBaudRate(TBaudRate::brCustom);
  bench.port->SetCustomBaudRate(31250);
  bench.port->SetDataBits(TDataBits::dbSeven);
  bench.port->Parity().Bits = TParityBits::prOdd;
  bench.port->FlowControl().SetFlowControl(TFlowControl::fcHardware);
  ASSERT_TRUE(bench.port->Open());
  EXPECT_EQ(bench.wire.settings().baudRate, 31250);
  EXPECT_EQ(bench.wire.settings().dataBits, 7);
  EXPECT_EQ(bench.wire.settings().parity, TParityBits::prOdd);
  EXPECT_EQ(bench.wire.settings().controlRts, TRTSFlowControl::rtsHandshake);
  EXPECT_TRUE(bench.wire.settings().outCtsFlow);
}

}  // namespace
