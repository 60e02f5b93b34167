#pragma once
// A driver on virtual time over an in-process port: what it writes is
// recorded, chunks are fed as the port would deliver them, and its events are
// kept as short texts ("etape:…", "erreur:7:…", "fin:2") in one vector.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lecteur_cb.h"
#include "memory_serial_line.h"
#include "till_request.h"
#include "virtual_event_loop.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

struct DriverRig {
  explicit DriverRig(bool caisse, char virgule = ',') {
    port = new TComPort(&root);
    port->SetLineOpener(wire.Opener());
    driver = new TLecteurCB(&root, virgule);
    driver->SETCOMPORT(port);
    driver->SetCaisse(caisse);
    wire.onWrite = [this](const std::uint8_t* data, std::size_t n) { written.insert(written.end(), data, data + n); };
    driver->SetOnEtape(TDoEtape([this](TObject*, const std::string& t) { events.push_back("etape:" + t); }));
    driver->SetOnError(TDoErrorEvent([this](TObject*, std::int32_t code, const std::string& t) {
      events.push_back("erreur:" + std::to_string(code) + ":" + t);
    }));
    driver->SetOnEndTransaction(
        TNotifyEvent([this](TObject*) { events.push_back("fin:" + std::to_string(driver->Transaction())); }));
  }

  // The till's usual request, with the short response unless asked otherwise.
  void Requete(bool queryRep = false) { UsualRequest(*driver, queryRep); }

  void Feed(const Bytes& chunk) {
    wire.Deliver(chunk);
    loop.RunPending();
  }

  Bytes TakeWritten() { return std::exchange(written, {}); }

  // Events since the last call, without the "Reception d'octet" progress
  // texts unless asked for.
  std::vector<std::string> TakeEvents(bool withReception = false) {
    std::vector<std::string> kept;
    for (auto& e : events)
      if (withReception || e.rfind("etape:Reception d'octet", 0) != 0) kept.push_back(e);
    events.clear();
    return kept;
  }

  TVirtualEventLoop loop;   // outlives the components below
  TComponent root{nullptr};
  MemoryWire wire;
  TComPort* port = nullptr;
  TLecteurCB* driver = nullptr;
  Bytes written;
  std::vector<std::string> events;
};

// A request frame for till 05, 12.50, response form `reponse` ('0' short, '1' extended).
inline Bytes Requete05(char reponse = '0') {
  return Frame(std::string("05") + "00001250" + reponse + "10" + "978" + "          ");
}

// A response frame for till 05, status `stat`, 12.50, euro; extended with `texte`.
inline Bytes Reponse05(char stat, bool extended = false, const std::string& texte = "") {
  std::string fields = std::string("05") + stat + "    1250" + "1";
  if (extended) fields += std::string(55 - texte.size(), ' ') + texte;
  return Frame(fields + "978" + "          ");
}
