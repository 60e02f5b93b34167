// Without a window system: controls keep their state in their objects only,
// and a message box is a line on the standard error.

#include <cstdio>

#include "forms.h"

std::unique_ptr<TControlPeer> CreatePlatformPeer(TControl&) { return nullptr; }

void PlatformMessageBox(TCustomForm*, const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
