// The fringe correction hands the frame on as it was scanned.
#include "companions/corrections/pass_through.h"

#include "platform/core/api/export.h"

namespace {

// Checks the caller's FCInfo and leaves the work to one shared PassThrough, which holds the
// frame's measurements and the callback from FCBegin to FCEnd. FCProcess and FCEnd return
// kNotBegun without a begun job.
corrections::PassThrough correction;

}  // namespace

std::int32_t FCVersion() {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return fc::kVersion; });
}

std::int32_t FCBegin(const FCInfo* info, FCProgressProc progress) {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t {
    // PassThrough checks the lines, pixels and bits itself.
    if (!info || info->size != sizeof(FCInfo) || (info->film != 1 && info->film != 2)) return fc::kBadParameter;
    return correction.Begin(info->lines, info->pixels, info->bits, progress);
  });
}

std::int32_t FCProcess(const char* output, const char* input) {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return correction.Process(output, input); });
}

std::int32_t FCEnd() {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return correction.End(); });
}
