/*
 * Joins a port to code in the same process. The opener makes a Line for the port; line and wire
 * point to each other, and each clears the other's pointer when it is destroyed.
 */
#include "memory_serial_line.h"

class MemoryWire::Line : public SerialLine {
 public:
  Line(MemoryWire& wire, Sink sink) : wire_(&wire), sink_(std::move(sink)) { wire_->line_ = this; }
  ~Line() override {
    if (wire_ != nullptr) wire_->line_ = nullptr;
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    if (wire_ != nullptr && wire_->failWrites) return 0;
    if (wire_ != nullptr && wire_->onWrite) wire_->onWrite(data, count);
    return count;
  }

  void Receive(const std::uint8_t* data, std::size_t count) { sink_(data, count); }
  void Detach() { wire_ = nullptr; }

 private:
  MemoryWire* wire_;
  Sink sink_;
};

MemoryWire::~MemoryWire() {
  if (line_ != nullptr) line_->Detach();
}

SerialLineOpener MemoryWire::Opener() {
  // The opener holds a pointer to this wire, so it must not be called after the wire is gone.
  return [this](const std::string&, const SerialSettings& settings,
                SerialLine::Sink sink) -> std::unique_ptr<SerialLine> {
    if (!present) return nullptr;
    failWrites = false;
    settings_ = settings;
    return std::make_unique<Line>(*this, std::move(sink));
  };
}

void MemoryWire::Deliver(const std::vector<std::uint8_t>& bytes) {
  if (line_ != nullptr && !bytes.empty()) line_->Receive(bytes.data(), bytes.size());
}

void MemoryWire::Unplug() {
  failWrites = true;
  // An empty chunk is the sign that the device is gone, which is why Deliver passes no empty ones
  // on.
  if (line_ != nullptr) line_->Receive(nullptr, 0);
}
