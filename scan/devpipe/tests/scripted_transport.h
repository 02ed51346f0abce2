// A transport bundle that leaves every answer to the test.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

class Responder {
 public:
  virtual std::int16_t Respond(std::int32_t selector, void* first, std::intptr_t second) = 0;

 protected:
  ~Responder() = default;
};

OLVEX_EXPORT void SetResponder(Responder* responder);
