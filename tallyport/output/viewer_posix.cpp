/*
 * Has no viewer to start, so Show reports failure for every path.
 */
#include "viewer.h"

namespace {

class NoViewer : public Viewer {
 public:
  bool Show(const std::string&) override { return false; }
};

NoViewer platformFace;

}  // namespace

Seam<Viewer> viewer(platformFace);
