/*
 * Stands in for the telephony service on a system that has none. Each request with a result
 * returns kLineErrOperationUnavail, a negative code, so callers handle it like any other error of
 * the service. Output parameters and buffers stay as the caller set them, so the result must be
 * checked before they are read.
 */
#include "telephony.h"

namespace {

// No telephony service on this system: every request fails.
class NoTelephony : public Telephony {
 public:
  std::int32_t Initialize(std::uint32_t&, LineMessageHandler, const char*, std::uint32_t&, std::uint32_t&) override {
    return kLineErrOperationUnavail;
  }
  std::int32_t NegotiateApiVersion(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t&) override {
    return kLineErrOperationUnavail;
  }
  std::int32_t GetDevCaps(std::uint32_t, std::uint32_t, std::uint32_t, RequestBuffer&, LineCapabilities&) override {
    return kLineErrOperationUnavail;
  }
  std::int32_t Open(std::uint32_t, std::uint32_t, std::uint32_t&, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t, std::uintptr_t) override {
    return kLineErrOperationUnavail;
  }
  std::int32_t Answer(std::uint32_t) override { return kLineErrOperationUnavail; }
  std::int32_t GetCommDevice(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, RequestBuffer&, TapiAnswer&,
                             std::unique_ptr<SerialDevice>&) override {
    return kLineErrOperationUnavail;
  }
  // These return nothing, so there is no failure to report; Open never hands out a line here that
  // would need closing.
  void Drop(std::uint32_t) override {}
  void Close(std::uint32_t) override {}
  void Shutdown(std::uint32_t) override {}
  std::int32_t ConfigDialog(std::uint32_t, const char*) override { return kLineErrOperationUnavail; }
};

NoTelephony platformFace;

}  // namespace

Seam<Telephony> telephony(platformFace);
