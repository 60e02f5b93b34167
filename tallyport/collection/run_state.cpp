#include "run_state.h"

#include <cstring>

CollectionState collection;
std::mutex collectionLock;

void ResetCollectionState() {
  std::lock_guard<std::mutex> lock(collectionLock);
  std::memset(collection.lineBuffer, 0, sizeof collection.lineBuffer);
  std::memset(collection.lastRecord, 0, sizeof collection.lastRecord);
  std::memset(collection.lastSent, 0, sizeof collection.lastSent);
  collection.retryCount = 0;
  collection.recordCount = 0;
  collection.lineLength = 0;
  collection.expectedSequence = 0;
}
