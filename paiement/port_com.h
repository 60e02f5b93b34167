#pragma once
// paiement's port is a serial port named COM1 … COM255 (in any case) and
// nothing else. The name comes from paiement.ini, and a pipe, a file or any
// other device named there could answer every payment in the terminal's
// place.

#include <string>

#include "serial_line.h"

bool EstUnPortCom(const std::string& nom);

// `ouvrir` for those names; any other name is not found, as an absent port.
SerialLineOpener PortsComSeulement(SerialLineOpener ouvrir);
