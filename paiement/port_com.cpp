/*
 * Judges a port by the spelling of its name alone, and wraps a line opener so that other names
 * never reach it.
 */
#include "port_com.h"

#include "text_case.h"

bool EstUnPortCom(const std::string& nom) {
  // At most three digits follow the prefix, so numero cannot overflow; COM256 fails only at the
  // last test.
  if (nom.size() < 4 || nom.size() > 6 || UpperCase(nom.substr(0, 3)) != "COM") return false;
  if (nom[3] == '0') return false;  // COM0, COM01: no such device
  int numero = 0;
  for (std::size_t i = 3; i < nom.size(); ++i) {
    if (nom[i] < '0' || nom[i] > '9') return false;
    numero = numero * 10 + (nom[i] - '0');
  }
  return numero <= 255;
}

SerialLineOpener PortsComSeulement(SerialLineOpener ouvrir) {
  return [ouvrir = std::move(ouvrir)](const std::string& port, const SerialSettings& settings,
                                      SerialLine::Sink sink) -> std::unique_ptr<SerialLine> {
    if (!EstUnPortCom(port)) return nullptr;
    return ouvrir(port, settings, std::move(sink));
  };
}
