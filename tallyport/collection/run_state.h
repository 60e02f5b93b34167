#pragma once
// State of the collection run in progress: one per process, reset at the
// start of every run. The receiver thread and the receive window's thread
// share it; receiverRunning is atomic, and the line state, lastSent and
// retryCount are changed only under collectionLock.

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int kLineCapacity = 1025;  // bytes of one line kept; the rest of a longer line is dropped

struct CollectionState {
  std::atomic<bool> receiverRunning{false};
  std::uint8_t lineBuffer[kLineCapacity + 1] = {};  // always followed by a zero byte
  std::int32_t lineLength = 0;
  std::uint8_t lastRecord[kLineCapacity + 1] = {};  // last accepted record line without its CR
  std::uint8_t lastSent[kLineCapacity + 1] = {};    // last message written to the port
  std::int32_t retryCount = 0;                      // NAKs and READ repeats since the last good record
  std::int32_t recordCount = 0;                     // records accepted in this run
  std::uint8_t expectedSequence = 0;                // 0..9
};

extern CollectionState collection;
// Guards lineBuffer, lineLength, lastSent and retryCount between the two threads.
extern std::mutex collectionLock;

// Zeroes the buffers and counters at the start of a run (not receiverRunning).
void ResetCollectionState();
