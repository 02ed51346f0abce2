// The memory and native transfers of CImgTriplet.
#include "scan/twain/triplets/img_triplet.h"

Condition CImgTriplet::CheckTransfer(TW_UINT16 msg, const void* data, OptionType& option) const {
  if (msg != MSG_GET) return TWCC_BADPROTOCOL;
  return data ? GetOptionTypeFromCap(option) : TWCC_BADVALUE;
}

// State 6 is not required: a host that hears of the image through the shell's timer never passes through it.
void CImgTriplet::EnterTransfer() {
  state_ = TwainState::kTransferring;
  if (pendingMessage_ == MSG_XFERREADY) pendingMessage_ = MSG_NULL;
}

TW_UINT16 CImgTriplet::SetUpImage() {
  // A host need not have asked for DAT_IMAGEINFO, and may have changed its mind since.
  if (const Condition failed = BuildImageInfo()) return Conclude(failed);
  if (const Condition failed = BuildScanParameter()) return Conclude(failed);
  if (const TW_UINT16 result = InitTransfer()) return result;
  para_.SizePara->AutoLayout = caps_.Flag(CAP_OLAUTOLAYOUT);
  if (!SetupTransfer(&para_, &imageInfo_)) return DetermineReturnCode();
  jobUnderWay_ = true;
  return TWRC_SUCCESS;
}

TW_UINT16 CImgTriplet::ImageMemXferMsg(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer) {
  OptionType option{};
  if (const Condition failed = CheckTransfer(msg, xfer, option)) return Conclude(failed);
  if (!xfer->Memory.TheMem) return Conclude(TWCC_BADVALUE);
  // Only DAT_IMAGEINFO measures the page.
  if (IsFeeder(option) && caps_.Flag(CAP_OLAUTOLAYOUT) && !imageInfoDelivered_) return Conclude(TWCC_BADPROTOCOL);

  EnterTransfer();
  if (newImage_) {
    if (const TW_UINT16 result = SetUpImage()) return result;
    newImage_ = false;
  }
  if (!DoMemoryTransfer(xfer, newImage_)) return DetermineReturnCode();
  Conclude(TWCC_SUCCESS);
  if (!newImage_) return TWRC_SUCCESS;
  ImageDone();
  return TWRC_XFERDONE;
}

TW_UINT16 CImgTriplet::ImageNativeXferMsg(TW_UINT16 msg, TW_HANDLE* handle) {
  OptionType option{};
  if (const Condition failed = CheckTransfer(msg, handle, option)) return Conclude(failed);

  EnterTransfer();
  if (caps_.Number(ICAP_BITDEPTH) > 8) return Conclude(TWCC_OPERATIONERROR);
  if (!newImage_) AbandonJob();  // a memory transfer that was left half done
  if (const TW_UINT16 result = SetUpImage()) return result;
  if (!DoNativeTransfer(handle)) return DetermineReturnCode();
  Conclude(TWCC_SUCCESS);
  ImageDone();
  return TWRC_XFERDONE;
}
