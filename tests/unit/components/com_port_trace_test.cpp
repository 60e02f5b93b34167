// The line trace of TComPort: what a traced port writes in it, and that it
// passes the same bytes whatever becomes of its trace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "com_port.h"
#include "line_trace.h"
#include "memory_serial_line.h"
#include "virtual_event_loop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts a port through one fixed exchange and compares the trace it writes, then repeats the
// exchange with a trace that cannot be written. Folder provides a fresh directory and removes it
// with its contents at the end of the test. TracedPortRig sets up the port and collects the bytes
// passed in each direction, and its Run plays the exchange.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "com-port-trace.XXXXXX").string();
    // mkdtemp writes the name it made over the X's in place, hence the local, writable string. If
    // this throws, the destructor does not run, so nothing is removed.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    path = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name) const {
    // Binary mode brings the CR LF line ends to the comparison unchanged. A file that is not there
    // reads as an empty string.
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

struct TracedPortRig {
  explicit TracedPortRig(const std::string& tracePath) {
    port = new TComPort(&root);
    port->SetPort("COM1");
    port->SetBaudRate(TBaudRate::br1200);
    port->SetDataBits(TDataBits::dbSeven);
    port->Parity().Bits = TParityBits::prEven;
    port->SetLineOpener(wire.Opener());
    port->SetTrace(std::make_shared<LineTrace>(tracePath, TraceFileStart::Create, "paiement 1.12.0"));
    port->SetOnRxChar(TRxCharEvent([this](TObject*, std::int32_t count) {
      Bytes chunk(static_cast<std::size_t>(count));
      port->Read(chunk.data(), count);
      received.insert(received.end(), chunk.begin(), chunk.end());
    }));
    wire.onWrite = [this](const std::uint8_t* data, std::size_t n) { written.insert(written.end(), data, data + n); };
  }
  // Not found, then opened, ENQ out, ACK in, the adapter pulled out, a write
  // that fails, closed.
  void Run() {
    wire.present = false;
    // A failed ASSERT returns from Run only, and the calling test still goes on to its own checks.
    ASSERT_FALSE(port->Open());
    wire.present = true;
    ASSERT_TRUE(port->Open());
    const std::uint8_t enq = 0x05;
    port->Write(&enq, 1);
    wire.Deliver({0x06});
    loop.RunPending();
    wire.Unplug();
    loop.RunPending();
    // The port is still open after the loss, so the chunk is traced first and its failure, 0 of 2
    // bytes sent, on the line after it.
    port->Write("AB", 2);
    port->Close();
  }
  TVirtualEventLoop loop;
  TComponent root{nullptr};
  MemoryWire wire;
  TComPort* port;
  Bytes written, received;
};

TEST(ComPortTrace, APortTracesItsOpenEveryChunkALostDeviceAndItsClose) {
  Folder folder;
  TracedPortRig rig(folder.path + "/paiement-trace.txt");
  rig.Run();
  // The time is checked for its shape alone, so the result does not depend on the clock.
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
  // The heading appears twice because each call of Open writes one, the failed call too. ENQ and
  // ACK have no printable form and show as a dot, while 41 42 shows as AB.
  const std::regex expected("# paiement 1.12.0 trace, COM1 1200 7E1\r\n"
                            "# port not opened\r\n"
                            "# paiement 1.12.0 trace, COM1 1200 7E1\r\n" +
                            stamp + R"(tx 05  \.\r\n)" +
                            stamp + R"(rx 06  \.\r\n)"
                            "# port lost\r\n" +
                            stamp + "tx 41 42  AB\r\n"
                            "# port lost, 0 of 2 bytes sent\r\n"
                            "# port closed\r\n");
  const std::string trace = folder.File("paiement-trace.txt");
  // regex_match must cover the whole text, so an extra line fails the test as surely as a missing
  // one.
  EXPECT_TRUE(std::regex_match(trace, expected)) << trace;
}

TEST(ComPortTrace, APortWhoseTraceFailsPassesTheSameBytes) {
  // On Linux this device can be opened but refuses each write for lack of space, so the trace
  // fails in use and not at its start.
  TracedPortRig rig("/dev/full");
  rig.Run();
  // Only the ENQ: "AB" was written after the adapter was pulled out and never reached the wire.
  EXPECT_EQ(rig.written, Bytes{0x05});
  EXPECT_EQ(rig.received, Bytes{0x06});
}

}  // namespace
