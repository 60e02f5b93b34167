/*
 * Completes the class on Windows, where Create makes no object and says why, and opener returns a
 * default-constructed value.
 */
#include "pseudo_terminal.h"

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(std::string& error) {
  error = "--pty is not available on Windows: give the COM port to serve";
  return nullptr;
}

PseudoTerminal::~PseudoTerminal() = default;

SerialLineOpener PseudoTerminal::opener() const { return {}; }
