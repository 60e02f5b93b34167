#pragma once
// What only the POSIX face of the serial device has: where the Windows port
// names lead. As in a Wine prefix's dosdevices folder, "\\.\COM3" opens the
// entry "com3" of that folder (normally a link to a tty or pseudo-terminal).

#include <string>

// An empty folder (the default) opens the name itself as a path.
void SetSerialDeviceFolder(const std::string& folder);
