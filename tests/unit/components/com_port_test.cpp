// TComPort's received-characters event, over an in-process line on virtual time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_port.h"
#include "memory_serial_line.h"
#include "virtual_event_loop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wires a TComPort to an in-memory line and to a loop that runs only when a test calls RunPending,
// so a test decides when queued deliveries turn into events. Bytes go from wire.Deliver into the
// port, the event reports how many are waiting, and the handler set here reads that many into
// received. Tests that need another reaction replace the handler before they open the port.
struct PortRig {
  PortRig() {
    port = new TComPort(&root);
    port->SetLineOpener(wire.Opener());
    port->SetOnRxChar(TRxCharEvent([this](TObject*, std::int32_t count) {
      counts.push_back(count);
      Bytes chunk(static_cast<std::size_t>(count));
      // The result of Read is not looked at. A short read would leave zeros at the end of the
      // chunk, which a comparison of received with the delivered bytes would show.
      port->Read(chunk.data(), count);
      received.insert(received.end(), chunk.begin(), chunk.end());
    }));
  }
  // Members are destroyed in reverse order, so the loop, declared first, is still there when root
  // destroys the port it owns.
  TVirtualEventLoop loop;
  TComponent root{nullptr};
  MemoryWire wire;
  TComPort* port;
  std::vector<std::int32_t> counts;
  Bytes received;
};

TEST(ComPort, RaisesTheEventOnTheLoopWithTheWaitingCount) {
  PortRig rig;
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver({1, 2, 3});
  EXPECT_TRUE(rig.counts.empty());  // not from inside the line's delivery
  rig.loop.RunPending();
  EXPECT_EQ(rig.counts, std::vector<std::int32_t>{3});
  EXPECT_EQ(rig.received, (Bytes{1, 2, 3}));
}

TEST(ComPort, BurstsThatArriveBeforeTheLoopRunsMakeOneEvent) {
  PortRig rig;
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver({1});
  rig.wire.Deliver({2, 3});
  rig.loop.RunPending();
  // One event with 1 + 2 = 3 bytes, because the count is taken when the loop runs and not at each
  // delivery.
  EXPECT_EQ(rig.counts, std::vector<std::int32_t>{3});
}

TEST(ComPort, OneEventReportsAtMostTheInputQueue) {
  PortRig rig;
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver(Bytes(2500, 7));
  rig.loop.RunPending();
  // 2500 bytes are two full portions of 1024 and a rest of 452. One RunPending raises all three
  // events, with the handler emptying each portion before the next is reported.
  EXPECT_EQ(rig.counts, (std::vector<std::int32_t>{1024, 1024, 452}));
  EXPECT_EQ(rig.received.size(), 2500u);
}

TEST(ComPort, UnreadBytesWaitForTheNextArrival) {
  PortRig rig;
  // Counts without reading, so the bytes stay in the port between the two runs of the loop.
  rig.port->SetOnRxChar(TRxCharEvent([&](TObject*, std::int32_t count) { rig.counts.push_back(count); }));
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver({1, 2});
  rig.loop.RunPending();
  rig.wire.Deliver({3});
  rig.loop.RunPending();
  // The second count is 3, the two unread bytes and the new one: an event reports all that waits,
  // not just what has arrived since the last event.
  EXPECT_EQ(rig.counts, (std::vector<std::int32_t>{2, 3}));
  std::uint8_t buffer[8];
  // Asked for 8 bytes, Read returns the 3 it has and does not wait for more.
  EXPECT_EQ(rig.port->Read(buffer, 8), 3);
}

TEST(ComPort, ClosingInsideTheEventDropsWhatFollows) {
  PortRig rig;
  rig.port->SetOnRxChar(TRxCharEvent([&](TObject*, std::int32_t count) {
    rig.counts.push_back(count);
    rig.port->Close();
  }));
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver({1, 2});
  rig.loop.RunPending();
  rig.wire.Deliver({3});
  rig.loop.RunPending();
  EXPECT_EQ(rig.counts, std::vector<std::int32_t>{2});
  EXPECT_FALSE(rig.port->Connected());
  // The two bytes the handler left unread are gone as well, not only the one delivered after the
  // close.
  EXPECT_EQ(rig.port->InputCount(), 0);
}

TEST(ComPort, ADeliveryQueuedBeforeCloseIsNotRaisedAfterIt) {
  PortRig rig;
  ASSERT_TRUE(rig.port->Open());
  rig.wire.Deliver({1});
  rig.port->Close();
  // The port is open again by the time the loop runs, so a check for an open port would not stop
  // the old delivery. It has to be tied to the opening it came from.
  ASSERT_TRUE(rig.port->Open());
  rig.loop.RunPending();
  EXPECT_TRUE(rig.counts.empty());
}

// What the driver relies on to end a transaction when an adapter is pulled.
TEST(ComPort, ALostDeviceIsReportedOnceAfterTheBytesBeforeIt) {
  const struct {
    const char* name;
    bool byWrite;
  } rows[] = {{"reads fail", false}, {"a write fails", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PortRig rig;
    std::vector<std::string> seen;
    rig.port->SetOnLost(TNotifyEvent([&](TObject*) { seen.push_back("lost after " + std::to_string(rig.received.size())); }));
    ASSERT_TRUE(rig.port->Open());
    rig.wire.Deliver({1, 2});
    if (row.byWrite) {
      rig.wire.failWrites = true;
      const std::uint8_t byte = 6;
      EXPECT_EQ(rig.port->Write(&byte, 1), 0);
      EXPECT_TRUE(seen.empty());  // not from inside the writer's own code
      // A second failure comes while the report of the first is still waiting for the loop. It
      // must not add a report of its own.
      EXPECT_EQ(rig.port->Write(&byte, 1), 0);
    } else {
      rig.wire.Unplug();
    }
    rig.loop.RunPending();
    // The second run would bring out a report that the first run had queued again.
    rig.loop.RunPending();
    // The number is the size of received at the moment of the report. It is 2 even when the write
    // failed before the loop had handed over any byte.
    EXPECT_EQ(seen, std::vector<std::string>{"lost after 2"});
    EXPECT_TRUE(rig.port->Connected());  // until the owner closes it
    rig.port->Close();
    rig.wire.failWrites = false;
    ASSERT_TRUE(rig.port->Open());  // the device is back
    rig.loop.RunPending();
    // Still the one entry from before: the new opening inherits no report from the old one.
    EXPECT_EQ(seen.size(), 1u);
  }
}

TEST(ComPort, ClosedPortWritesNothing) {
  PortRig rig;
  Bytes written;
  rig.wire.onWrite = [&](const std::uint8_t* d, std::size_t n) { written.insert(written.end(), d, d + n); };
  const std::uint8_t byte = 6;
  EXPECT_EQ(rig.port->Write(&byte, 1), 0);
  ASSERT_TRUE(rig.port->Open());
  EXPECT_EQ(rig.port->Write(&byte, 1), 1);
  // A single 6 for two calls of Write, so the one made on the closed port was not kept to be sent
  // after opening.
  EXPECT_EQ(written, Bytes{6});
}

TEST(ComPort, OpenFailsOnAnAbsentDeviceAndOpensWithTheCurrentSettings) {
  PortRig rig;
  rig.wire.present = false;
  EXPECT_FALSE(rig.port->Open());
  EXPECT_FALSE(rig.port->Connected());

  rig.wire.present = true;
  rig.port->SetBaudRate(TBaudRate::brCustom);
  rig.port->SetCustomBaudRate(31250);
  rig.port->SetDataBits(TDataBits::dbSeven);
  rig.port->Parity().Bits = TParityBits::prOdd;
  rig.port->FlowControl().SetFlowControl(TFlowControl::fcHardware);
  // The settings were changed after the failed attempt, so this opening must take them as they are
  // now and not as they were at the first try.
  ASSERT_TRUE(rig.port->Open());
  EXPECT_EQ(rig.wire.settings().baudRate, 31250);
  EXPECT_EQ(rig.wire.settings().dataBits, 7);
  EXPECT_EQ(rig.wire.settings().parity, TParityBits::prOdd);
  // The single choice fcHardware reaches the line as two settings, the RTS handshake and output
  // held by CTS.
  EXPECT_EQ(rig.wire.settings().controlRts, TRTSFlowControl::rtsHandshake);
  EXPECT_TRUE(rig.wire.settings().outCtsFlow);
}

}  // namespace
