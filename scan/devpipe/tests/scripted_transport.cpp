/*
 * Passes each transport request to the test's Responder and returns its answer. SetResponder has
 * to come before the first request, since the pointer starts out null.
 */
#include "scan/devpipe/tests/scripted_transport.h"

#include "platform/core/api/export.h"
#include "scan/devpipe/api/transport.h"

namespace {
Responder* g_responder = nullptr;
}

void SetResponder(Responder* responder) {
  platform::ExportGuard([&] { g_responder = responder; });
}

std::int16_t GetDDFunc(std::int32_t selector, void* first, std::intptr_t second) {
  return platform::ExportGuard(std::int16_t{-1},
                               [&]() -> std::int16_t { return g_responder->Respond(selector, first, second); });
}
