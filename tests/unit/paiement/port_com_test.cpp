// The port named in paiement.ini: COM1 … COM255 reach the platform's opener,
// any other name is not found there, as an absent port is.

#include <gtest/gtest.h>

#include "port_com.h"

namespace {

TEST(PortCom, OnlyComPortNamesReachTheOpener) {
  const struct {
    std::string nom;
    bool ouvert;
  } cases[] = {
      {"COM1", true},      {"com7", true},          {"Com12", true},       {"COM255", true},
      {"COM0", false},     {"COM256", false},       {"COM01", false},      {"COM1000", false},
      {"COM", false},      {"COM1:", false},        {"COM1 ", false},      {"LPT1", false},
      {"", false},         {"\\\\.\\COM1", false},  {"\\\\.\\pipe\\x", false}, {"\\\\serveur\\partage\\x", false},
      {"C:\\x.txt", false}, {"/dev/ttyS0", false},  {"NUL", false},
  };
  std::vector<std::string> demandes;  // what the opener was asked to open
  const SerialLineOpener ouvrir = PortsComSeulement(
      [&](const std::string& port, const SerialSettings&, SerialLine::Sink) -> std::unique_ptr<SerialLine> {
        demandes.push_back(port);
        return nullptr;
      });
  std::vector<std::string> attendues;
  for (const auto& c : cases) {
    EXPECT_EQ(EstUnPortCom(c.nom), c.ouvert) << c.nom;
    ouvrir(c.nom, SerialSettings{}, nullptr);
    if (c.ouvert) attendues.push_back(c.nom);
  }
  EXPECT_EQ(demandes, attendues);
}

}  // namespace
