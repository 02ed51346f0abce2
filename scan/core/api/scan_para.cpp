/*
 * Creates, resets, copies and frees the sub-blocks of a scan request. CreateInstance has to come
 * before Initialize, which answers false while a sub-block is missing. One list, ForEachBlock,
 * drives creation, testing, reset and copying, so a sub-block added there joins in all four.
 */
#include "scan/core/api/scan_para.h"

#include <new>

namespace {

// Calls `visit` with the same sub-block of each given request, for every sub-block that has values.
template <typename Visit, typename... Para>
void ForEachBlock(Visit visit, Para&... para) {
  visit(para.ColorPara...);
  visit(para.SizePara...);
  visit(para.FocusPara...);
  visit(para.ResizePara...);
  // IPPara must not be null from here on; CreateInstance and HasAllBlocks test it before they come
  // here.
  visit(para.IPPara->MoirePara...);
  visit(para.IPPara->USMPara...);
  visit(para.IPPara->CMMPara...);
  visit(para.IPPara->OrientationPara...);
  visit(para.IPPara->SkewPara...);
  visit(para.IPPara->DustRemovePara...);
  visit(para.IPPara->DICEPara...);
  visit(para.IPPara->GrainReductionPara...);
  visit(para.IPPara->KemriPara...);
  visit(para.IPPara->BLCPara...);
  visit(para.IPPara->VBIPara...);
  visit(para.IPPara->AASPara...);
}

template <typename Block>
void CreateBlock(std::unique_ptr<Block>& block) {
  // A failed allocation leaves null instead of throwing, and HasAllBlocks finds it.
  block.reset(new (std::nothrow) Block{});
}

template <typename Block>
bool ResetBlock(const std::unique_ptr<Block>& block) {
  if (block) *block = Block{};
  return block != nullptr;
}

}  // namespace

CScanPara::~CScanPara() { Release(); }

void CScanPara::CreateInstance() {
  CreateBlock(IPPara);
  if (IPPara) ForEachBlock([](auto& block) { CreateBlock(block); }, *this);
  if (!HasAllBlocks()) ReleaseInstance();
}

bool CScanPara::HasAllBlocks() const {
  if (!IPPara) return false;
  bool all = true;
  ForEachBlock([&](const auto& block) { all = all && block; }, *this);
  return all;
}

bool CScanPara::Initialize() {
  if (!HasAllBlocks()) return false;
  // Saved first, since the reset below wipes CMMTarget with the rest of its block.
  const auto targetProfile = IPPara->CMMPara->CMMTarget;
  ForEachBlock([](auto& block) { ResetBlock(block); }, *this);
  IPPara->CMMPara->CMMTarget = targetProfile;
  ScanPara::operator=({.ExecFC = ExecFC});
  NextFrame.reset();
  return true;
}

bool CScanPara::InitColorPara() { return ResetBlock(ColorPara); }

bool CScanPara::InitMoirePara() { return IPPara && ResetBlock(IPPara->MoirePara); }

CScanPara& CScanPara::operator=(const CScanPara& source) {
  if (this == &source) return *this;
  ScanPara::operator=(source);
  // The target's sub-blocks stay where they are and take new values; its own NextFrame stays
  // linked.
  ForEachBlock([](auto& to, const auto& from) { *to = *from; }, *this, source);
  return *this;
}

void CScanPara::Release() {
  ColorPara.reset();
  SizePara.reset();
  IPPara.reset();
  FocusPara.reset();
  ResizePara.reset();
  // Link by link: a host may chain 65535 frames, too deep for nested destructors.
  while (NextFrame) NextFrame = std::move(NextFrame->NextFrame);
}
