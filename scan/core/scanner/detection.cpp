// A host's requests to find pictures in a preview and to cut them out.

#include <cstring>
#include <vector>

#include "scan/core/scanner/scanner.h"
#include "scan/core/scanner/skew.h"
#include "scan/imageproc/api/correction_libraries.h"

namespace {

ScErrCode ResultOf(std::uint16_t answer, std::uint16_t condition) {
  if (answer == varto2::kSuccess) return kScOk;
  return condition == varto2::kNoCondition ? kScInternal : ConvertVartoConditionToScnErr(condition);
}

}  // namespace

ScErrCode CScanner::LoadWXVarto2Lib(bool loadOnly) {
  if (vartoLib_) return kScOk;
  vartoLib_ = std::make_unique<CWxExtVarto2>();
  std::uint16_t condition = varto2::kNoCondition;
  const std::uint16_t answer = vartoLib_->Initialize(&condition, GetModelCode(), loadOnly);
  return ResultOf(answer, condition);
}

void CScanner::FreeWXVarto2Lib() { vartoLib_.reset(); }

template <typename Request>
ScErrCode CScanner::AskVarto2(Request request) {
  if (const ScErrCode code = LoadWXVarto2Lib(false)) return code;
  std::uint16_t condition = varto2::kNoCondition;
  const std::uint16_t answer = request(&condition);
  return ResultOf(answer, condition);
}

ScErrCode CScanner::GetVartoResolutionListNum(std::uint16_t kind, std::uint32_t* count) {
  return AskVarto2([&](std::uint16_t* condition) {
    return vartoLib_->GetResolutionListNum(condition, GetModelCode(), kind, count);
  });
}

ScErrCode CScanner::GetVartoResolutionList(std::uint32_t count, std::uint16_t kind, TW_FIX32* list) {
  return AskVarto2(
      [&](std::uint16_t* condition) { return vartoLib_->GetResolutionList(condition, kind, count, list); });
}

ScErrCode CScanner::DetectFilmHolder(TWOL_DETECTFILMHOLDER* request) {
  return AskVarto2([&](std::uint16_t* condition) { return vartoLib_->DetectFilmHolder(condition, request); });
}

ScErrCode CScanner::CalcMargin(TWOL_CALCMARGIN* request, std::uint32_t width, std::uint32_t height) {
  return AskVarto2([&](std::uint16_t* condition) { return vartoLib_->CalcMargin(condition, request, width, height); });
}

ScErrCode CScanner::DoAutoLocate(TWOL_AUTOLOCATE* request) {
  return AskVarto2([&](std::uint16_t* condition) { return vartoLib_->DoAutoLocate(condition, request); });
}

ScErrCode CScanner::DetectImageInfo(TWOL_DETECTIMAGEINFO* request, double* matrix) {
  std::int32_t count = 0;
  std::vector<TWOL_DETECTIONINFO> found;
  const ScErrCode code = AskVarto2([&](std::uint16_t* condition) {
    const std::uint16_t answer = vartoLib_->DetectImageInfo(condition, request, matrix, &count);
    if (answer != varto2::kSuccess || count <= 0) return answer;
    found.resize(count);
    return vartoLib_->GetImageLocation(condition, count, found.data());
  });
  if (code != kScOk) return code;

  const std::size_t recordBytes = found.size() * sizeof(TWOL_DETECTIONINFO);
  request->detections = platform::NewHandle(sizeof count + recordBytes);
  if (!request->detections) return kScNoMemory;
  if (found.empty()) return kScOk;
  std::memcpy(*request->detections, &count, sizeof count);
  std::memcpy(*request->detections + sizeof count, found.data(), recordBytes);
  return kScOk;
}

ScErrCode CScanner::ExtractImage(TWOL_EXTRACTIMAGE* request) {
  const ScErrCode code = ConvertVartoConditionToScnErr(DoSkew(request));
  request->status = code == kScOk ? 0 : -1;
  request->reserved = 0;
  return code;
}
