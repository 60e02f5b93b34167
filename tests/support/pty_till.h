#pragma once
// A till for tests over real ports: the driver in the till role on a TComPort,
// run on a real event loop, with what it reports kept as short texts
// ("fin:2", "erreur:7"). Header-only; link terminal_driver to use it.

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "lecteur_cb.h"
#include "serial_line_posix.h"
#include "till_request.h"

namespace testsupport {

// Opens a duplicate of `fd` (a pty master that the test keeps).
inline SerialLineOpener AdoptCopyOf(int fd) {
  return [fd](const std::string&, const SerialSettings&, SerialLine::Sink sink) {
    return AdoptPosixSerialLine(fcntl(fd, F_DUPFD_CLOEXEC, 0), std::move(sink));
  };
}

// Runs the loop until `done` holds or `limit` passes; true when it held.
inline bool RunUntil(TEventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  TComponent root(nullptr);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto* watch = new TTimer(&root);
  watch->SetInterval(5);
  watch->SetOnTimer(TNotifyEvent([&](TObject*) {
    if (done() || std::chrono::steady_clock::now() > deadline) loop.Quit();
  }));
  loop.Run();
  return done();
}

struct PtyTill {
  // The till's usual request.
  explicit PtyTill(bool queryRep) {
    port = new TComPort(&root);
    driver = new TLecteurCB(&root, ',');
    driver->SETCOMPORT(port);
    driver->SetCaisse(true);
    UsualRequest(*driver, queryRep);
    driver->SetOnEtape(TDoEtape([this](TObject*, const std::string& t) {
      if (t.rfind("Reception d'octet :", 0) == 0) ++chunks;
    }));
    driver->SetOnError(TDoErrorEvent(
        [this](TObject*, std::int32_t code, const std::string&) { outcome.push_back("erreur:" + std::to_string(code)); }));
    driver->SetOnEndTransaction(
        TNotifyEvent([this](TObject*) { outcome.push_back("fin:" + std::to_string(driver->Transaction())); }));
  }
  bool Over() const {
    return std::any_of(outcome.begin(), outcome.end(), [](const std::string& e) { return e == "fin:2" || e[0] == 'e'; });
  }
  // Connects, starts, and runs `loop` until the transaction is over.
  bool Pay(TEventLoop& loop, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    EXPECT_EQ(driver->CONNECT(), ERROR_OK);
    EXPECT_EQ(driver->START(), ERROR_OK);
    return RunUntil(loop, [this] { return Over(); }, limit);
  }

  TComponent root{nullptr};
  TComPort* port;
  TLecteurCB* driver;
  std::vector<std::string> outcome;
  int chunks = 0;  // received-characters events
};

}  // namespace testsupport
