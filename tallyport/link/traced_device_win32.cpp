/*
 * Returns the path unchanged, as Windows file calls take it directly.
 */
#include "traced_device.h"

std::string TraceFilePath(const std::string& windowsPath) { return windowsPath; }
