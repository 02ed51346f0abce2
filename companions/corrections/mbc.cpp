// The MBC correction hands the frame on as it was scanned; the mask is not needed for that.
#include "companions/corrections/pass_through.h"

#include "platform/core/api/export.h"

namespace {

corrections::PassThrough correction;

}  // namespace

std::int32_t MBCVersion() {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return fc::kVersion; });
}

std::int32_t MBCBegin(const MBCInfo* info, FCProgressProc progress) {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t {
    if (!info || info->size != sizeof(MBCInfo) || info->bits != 16) return fc::kBadParameter;
    return correction.Begin(info->lines, info->pixels, info->bits, progress);
  });
}

std::int32_t MBCProcess(const char* output, const char* input, const char*) {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return correction.Process(output, input); });
}

std::int32_t MBCEnd() {
  return platform::ExportGuard(fc::kNoMemory, [&]() -> std::int32_t { return correction.End(); });
}
