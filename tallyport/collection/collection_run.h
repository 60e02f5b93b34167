#pragma once
// One collection run: the connect step on the receive window's thread, the
// receiver thread that reads the port and feeds the exchange, and the
// clean-up that ends both (the run's destructor, run_state.h).
//
// The receiver never waits for the window's thread: it only posts to it. So
// the clean-up can stop the receiver and wait for it to end before it
// releases the port, the events and the output file, and Abort never hangs.

#include <cstdint>

#include "link_reports.h"
#include "program_context.h"
#include "run_state.h"

// The connect step of `run`, on the window's thread: its line open as its
// settings and `context` say (reporting to `display` and `events`): 1, or
// the error code of the link (-201, -202, -209, the modem's codes) or -203
// when the receiver cannot be started. The window's thread never waits
// here: with 1, `wait` is how long the receiver is given before the first
// message goes out; with kLinkPending the line is still being set up (the
// IR cradle), and ContinueCollection follows after `wait`.
std::int32_t StartCollection(CollectionRun& run, LinkDisplay& display, LinkEvents& events,
                             const ProgramContext& context, std::uint32_t& wait);
std::int32_t ContinueCollection(CollectionRun& run, LinkDisplay& display, std::uint32_t& wait);

// Creates the receiver thread, held until ResumeReceiver, and sets
// receiverRunning: 1, or 0 when no thread can be made.
std::int32_t StartReceiver(CollectionRun& run);
void ResumeReceiver(CollectionRun& run);

// Once a modem's call is connected the window resumes the receiver and,
// kCallSettleMs later, asks the terminal for its records: 1, or -204.
constexpr std::uint32_t kCallSettleMs = 1000;
std::int32_t AskForRecordsAfterCall(CollectionRun& run);

// The receiver thread's body. A read that fails (the device is gone) ends
// the run at once with -210.
void ReceiverLoop(CollectionRun& run);

// What the receiver does with the bytes of one read: hands them to the
// exchange; when the run is over (the terminal said "OVER\r", or an error)
// clears receiverRunning, posts the end of the run and returns false. A
// record whose typing was cut short, or not begun for the focus had moved,
// is noted in cutRecord first.
bool ReceiveBytes(CollectionRun& run, const std::uint8_t* bytes, std::int32_t count);

// Clears receiverRunning and waits until the receiver has ended (one never
// resumed is dropped without running). It no longer uses the port then.
void StopReceiver(CollectionRun& run);

// How long nothing else may follow on the line once `run` is released: 500
// ms after a Hayes modem's port was closed, else 0.
std::uint32_t QuietAfterClose(const CollectionRun& run);
