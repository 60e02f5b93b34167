/*
 * Hands out the reader set by UseRegistry, or the system's while none is set; null switches back.
 * The reader is not owned and must outlive its use.
 */
#include "registry.h"

namespace {
RegistryReader* activeRegistry = nullptr;
}

RegistryReader& Registry() { return activeRegistry ? *activeRegistry : SystemRegistry(); }
void UseRegistry(RegistryReader* registry) { activeRegistry = registry; }
