#pragma once
// The till's side of the card terminal protocol as the tests and benches
// build it by hand, independently of the driver's own frame code.
// Header-only; link terminal_driver to use it.

#include <cstdint>
#include <string>
#include <vector>

#include "lecteur_cb.h"

// STX, the fields as text, ETX and the LRC of everything after STX.
inline std::vector<std::uint8_t> Frame(const std::string& fields) {
  std::vector<std::uint8_t> frame;
  frame.reserve(fields.size() + 3);
  frame.push_back(A_STX);
  for (char c : fields) frame.push_back(static_cast<std::uint8_t>(c));
  frame.push_back(A_ETX);
  std::uint8_t lrc = 0;
  for (std::size_t i = 1; i < frame.size(); ++i) lrc ^= frame[i];
  frame.push_back(lrc);
  return frame;
}

// The till's usual request: till 5, 12.50, mode 1, type 0, euro.
inline void UsualRequest(TLecteurCB& driver, bool queryRep) {
  driver.SetNumCaisse(5);
  driver.SetMontant(12.5);
  driver.SetQueryRep(queryRep);
  driver.SetMode('1');
  driver.SetTypePaye('0');
  driver.SetDevise(978);
}
