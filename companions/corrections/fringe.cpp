// The fringe correction hands the frame on as it was scanned.
#include "companions/corrections/pass_through.h"

namespace {

corrections::PassThrough correction;

}  // namespace

std::int32_t FCVersion() { return fc::kVersion; }

std::int32_t FCBegin(const FCInfo* info, FCProgressProc progress) {
  if (!info || info->size != sizeof(FCInfo) || (info->film != 1 && info->film != 2)) return fc::kBadParameter;
  return correction.Begin(info->lines, info->pixels, info->bits, progress);
}

std::int32_t FCProcess(const char* output, const char* input) { return correction.Process(output, input); }

std::int32_t FCEnd() { return correction.End(); }
