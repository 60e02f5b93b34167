#pragma once
// One collection run: the connect step on the receive window's thread, the
// receiver thread that reads the port and feeds the exchange, and the
// clean-up that ends both.
//
// The receiver never waits for the window's thread: it only posts to it. So
// CloseCollection can stop the receiver and wait for it to end before it
// releases the port, the events and the output file, and Abort never hangs.

#include <cstdint>

// The connect step of a run, on the window's thread: 1, or the error code
// of the link (-201, -202, -209, the modem's codes) or -203 when the
// receiver cannot be started.
std::int32_t StartCollection();

// Creates the receiver thread, held until ResumeReceiver, and sets
// receiverRunning: 1, or 0 when no thread can be made.
std::int32_t StartReceiver();
void ResumeReceiver();

// The receiver thread's body.
void ReceiverLoop();

// Clears receiverRunning and waits until the receiver has ended (one never
// resumed is dropped without running). It no longer uses the port then.
void StopReceiver();

// Releases everything a run holds, in this order: stops the receiver and
// waits for its end (one never resumed is dropped without running), the
// TAPI line, the transfer events, the output file, the port; zeroes the DCB
// copy. Tolerates what is already released.
void CloseCollection();
