#include "run_state.h"

#include <cstring>

CollectionState collection;

void ResetCollectionState() {
  std::lock_guard<std::mutex> lock(collection.lock);
  std::memset(collection.lineBuffer, 0, sizeof collection.lineBuffer);
  std::memset(collection.lastRecord, 0, sizeof collection.lastRecord);
  std::memset(port.lastSent, 0, sizeof port.lastSent);
  collection.retryCount = 0;
  collection.recordCount = 0;
  collection.acknowledgedCount = 0;
  collection.cutRecord = 0;
  collection.cutReason = 0;
  collection.lineLength = 0;
  collection.expectedSequence = 0;
  collection.readAccepted = false;
  collection.readSent = false;
  collection.lastRecordLength = 0;
  collection.linesOwed = 0;
  collection.staleCopies = 0;
  collection.askedSinceAck = 0;
  collection.refused = CollectionState::Refused::Nothing;
  std::memset(collection.candidate, 0, sizeof collection.candidate);
  collection.candidateLength = 0;
  std::memset(collection.skipped, 0, sizeof collection.skipped);
  collection.skippedCount = 0;
  collection.responseTimer = ResponseDeadline{};
  collection.notices = nullptr;
}
