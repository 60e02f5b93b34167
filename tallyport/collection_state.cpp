/*
 * Defines the program-wide collection object and, beside it, the mutex collectionLock.
 */
#include "collection_state.h"

CollectionState collection;
std::mutex collectionLock;
