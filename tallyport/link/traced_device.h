#pragma once
// The line trace of a collection, for a support technician: on when a file
// named Tallyport-trace.txt is beside the program as a line opens (an empty
// one turns it on, deleting it turns it off); the trace is appended to that
// file, and at its size limit goes on in a fresh one (see line_trace.h).

#include <memory>
#include <string>

#include "serial_device.h"

constexpr char kTraceFileName[] = "Tallyport-trace.txt";

// When the trace file is in `directory` (the program's): a device that
// passes every call to `device` and traces what it opens with, its settings
// changes, every transfer, a lost port and the close. Otherwise, for an empty
// directory, or for no device, `device` itself. `portName` is how the line is
// called ("COM3").
std::unique_ptr<SerialDevice> TraceLine(std::unique_ptr<SerialDevice> device, const std::string& portName,
                                        const std::string& directory);

// The trace file's Windows path as the platform's file calls take it.
std::string TraceFilePath(const std::string& windowsPath);
