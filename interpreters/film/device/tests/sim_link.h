// The device's link to the simulated film scanner, keeping the size of each write.
#pragma once

#include <cstddef>
#include <vector>

#include "interpreters/film/device/api/channel.h"
#include "sim/film/api/film_scanner.h"

namespace film::device::testing_support {

class SimLink : public Link {
 public:
  explicit SimLink(sim::FilmScanner& scanner) : scanner_(scanner) {}
  bool Out(ByteSpan bytes) override {
    writes.push_back(bytes.size());
    return scanner_.Write(bytes);
  }
  bool In(MutableBytes bytes) override { return scanner_.Read(bytes); }

  std::vector<std::size_t> writes;

 private:
  sim::FilmScanner& scanner_;
};

}  // namespace film::device::testing_support
