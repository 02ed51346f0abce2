/*
 * Answers the DG_IMAGE triplets and keeps what the host sends for later scans. EntryPoint passes a
 * triplet to ImageEntry, which picks the handler by data type, and each path ends in Conclude.
 * Opening the source sets up the matrix and the tone tables. A request for the image info builds
 * and measures the image from the capabilities and frame_, and may trim that frame. The skew data
 * and sharpening values stored here are picked up when the scan request is built.
 */
#include "scan/twain/triplets/img_triplet.h"

#include "scan/core/api/units.h"

namespace {

// Far beyond any scanner, and small enough that no row size overflows.
constexpr std::int32_t kMaxSkewSide = 1 << 20;

}  // namespace

// Every other data group goes to the base class. An image triplet in state kLoaded is refused
// before its data pointer is looked at.
TW_UINT16 CImgTriplet::EntryPoint(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg != DG_IMAGE) return CCtrlTriplet::EntryPoint(origin, dg, dat, msg, data);
  return state_ == TwainState::kLoaded ? Conclude(TWCC_SEQERROR) : ImageEntry(dat, msg, data);
}

// Handlers that answer a Condition are wrapped in Conclude here, directly or through Serve. Those
// that answer a TW_UINT16 conclude for themselves, so wrapping them as well would conclude one
// triplet twice.
TW_UINT16 CImgTriplet::ImageEntry(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_IMAGEINFO: return ImageInfoMsg(msg, static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGELAYOUT: return Conclude(ImageLayoutMsg(msg, static_cast<TW_IMAGELAYOUT*>(data)));
    case DAT_IMAGEMEMXFER: return ImageMemXferMsg(msg, static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGENATIVEXFER: return ImageNativeXferMsg(msg, static_cast<TW_HANDLE*>(data));
    case DAT_RGBRESPONSE: return Conclude(ImageRGBResponseMsg(msg, static_cast<TW_RGBRESPONSE*>(data)));
    case DAT_OLRGBMATRIX: return Conclude(ImageRgbMatrixMsg(msg, static_cast<TWOL_RGBMATRIX*>(data)));
    case DAT_OLUSMPARAM: return Conclude(ImageUSMParamMsg(msg, static_cast<TWOL_USMPARAM*>(data)));
    case DAT_PALETTE8: return Serve(MSG_GET, msg, data, &CImgTriplet::GetPalette);
    case DAT_OLAUTOEXPOSURE: return Serve(MSG_SET, msg, data, &CImgTriplet::SetLUTWithGlimra3);
    case DAT_OLCOLORSMOOTHING: return Serve(MSG_SET, msg, data, &CImgTriplet::SetColorSmooth);
    case DAT_OLSKEWINFO: return Serve(MSG_SET, msg, data, &CImgTriplet::SetSkewInformation);
    case DAT_OLREDCORRECTIONMATRIX: return Serve(MSG_GET, msg, data, &CImgTriplet::AnswerRedCorrectionMatrix);
    default: return Conclude(TWCC_BADPROTOCOL);  // file transfer among them
  }
}

// The base class opens first, and if it fails the matrix and tone tables keep their earlier
// values. Otherwise each opening drops what the host sent before, in favour of the reflective
// coefficients and identity tables.
Condition CImgTriplet::OpenDS(const TW_IDENTITY& origin, const TW_IDENTITY& source) {
  if (const Condition failed = CCtrlTriplet::OpenDS(origin, source)) return failed;
  matrix_ = GetColorCoeff(FilmType::kReflective, false);
  response_ = GammaStruct::Identity();
  return TWCC_SUCCESS;
}

TW_UINT16 CImgTriplet::ImageInfoMsg(TW_UINT16 msg, TW_IMAGEINFO* info) {
  if (msg != MSG_GET) return Conclude(TWCC_BADPROTOCOL);
  if (!info) return Conclude(TWCC_BUMMER);

  // The exchange clears the flag, so a second request for the same page does not measure it again.
  // With pageCount_ at 3, measuring runs at 2; success restores 3, while failure leaves 2 and
  // queues MSG_OLPAGEFITFAILED.
  if (std::exchange(nextFeederPage_, false)) {
    --pageCount_;  // The page counts once it has been measured.
    if (const Condition failed = caps_.ZudScanAreaADF(frame_, GetWindowHandle())) {
      DetermineReturnCode();
      newImage_ = true;
      pendingMessage_ = MSG_OLPAGEFITFAILED;
      return Conclude(failed);
    }
    ++pageCount_;
  }

  if (const Condition failed = BuildImageInfo()) return Conclude(failed);
  *info = imageInfo_;
  // Set only after the host has its copy; a failure above leaves both the flag and the host's
  // record as they were.
  imageInfoDelivered_ = true;
  return Conclude(TWCC_SUCCESS);
}

Condition CImgTriplet::BuildImageInfo() {
  imageInfo_ = {.XResolution = caps_.Current<TW_FIX32>(ICAP_XRESOLUTION),
                .YResolution = caps_.Current<TW_FIX32>(ICAP_YRESOLUTION)};
  ScanSize size;
  OptionType option{};
  if (const Condition failed = caps_.GetCurrentScanSize(size)) return failed;
  if (const Condition failed = GetOptionTypeFromCap(option)) return failed;

  MeasureImage(option, size);
  // MeasureImage works on the unrotated image, so the swap has to follow it: 2550 by 3300 turned
  // by 90 degrees is reported as 3300 by 2550.
  const TW_UINT16 orientation = caps_.Number(ICAP_ORIENTATION);
  if (orientation == TWOR_ROT90 || orientation == TWOR_ROT270) std::swap(imageInfo_.ImageWidth, imageInfo_.ImageLength);

  const TW_UINT16 depth = caps_.Number(ICAP_BITDEPTH);
  // Depths above 8 are reported as 16-bit samples, so 12-bit RGB gives 48 bits per pixel, while 1
  // and 8 stay as they are.
  const TW_INT16 sampleBits = depth > 8 ? 16 : depth;
  imageInfo_.PixelType = caps_.Number(ICAP_PIXELTYPE);
  imageInfo_.SamplesPerPixel = imageInfo_.PixelType == TWPT_RGB ? 3 : 1;
  std::fill_n(imageInfo_.BitsPerSample, imageInfo_.SamplesPerPixel, sampleBits);
  imageInfo_.BitsPerPixel = imageInfo_.SamplesPerPixel * sampleBits;
  imageInfo_.Compression = caps_.Number(ICAP_COMPRESSION);
  return TWCC_SUCCESS;
}

// Works out the size before rotation exactly as the engine will, and cuts a pixel frame to what the scanner reaches.
void CImgTriplet::MeasureImage(OptionType option, const ScanSize& size) {
  TW_INT32 &width = imageInfo_.ImageWidth, &length = imageInfo_.ImageLength;
  // With skew on, the host's own figures from SetSkewInformation are the size. The pixel frame is
  // cleared here and in caps_, so no stale one competes with them.
  if (caps_.Flag(CAP_OLSKEW)) {
    width = skew_.actualWidth;
    length = skew_.actualHeight;
    frame_.ClearPixelFields();
    caps_.SetPixelFrame(frame_);
    return;
  }

  const auto area = CTwainCap::AreaOf(hardware_, option);
  const std::int32_t base = hardware_.dwMaxResolution;
  // The scale is folded into the resolution, so 300 dpi at 50 percent counts as 150 from here on.
  const std::int32_t dpiX = TruncateToInt32(size.x.resolution * size.x.scale / 100);
  const std::int32_t dpiY = TruncateToInt32(size.y.resolution * size.y.scale / 100);
  width = InchesToPixels(frame_.offsetX, frame_.width, area.width, base, dpiX, 100, 0.0);
  length = InchesToPixels(frame_.offsetY, frame_.height, area.height, base, dpiY, 100, 0.0);
  // Without a complete pixel frame, the size worked out from inches stands and caps_ is not
  // written.
  if (frame_.widthPixel < 1 || frame_.heightPixel < 1) return;

  frame_.widthPixel =
      MatchPixelSize(frame_.offsetXPixel, frame_.widthPixel, area.width, base, dpiX, 100, frame_.doubleResolutionX);
  frame_.heightPixel =
      MatchPixelSize(frame_.offsetYPixel, frame_.heightPixel, area.height, base, dpiY, 100, frame_.doubleResolutionY);
  // If fitting leaves either side below 1, both are dropped and the size from inches stays in
  // force.
  if (frame_.widthPixel < 1 || frame_.heightPixel < 1) {
    frame_.ClearPixelFields();
  } else {
    width = frame_.widthPixel;
    length = frame_.heightPixel;
  }
  caps_.SetPixelFrame(frame_);
}

// Even a reset needs the record, because every message but MSG_SET answers with the frame then in
// force.
Condition CImgTriplet::ImageLayoutMsg(TW_UINT16 msg, TW_IMAGELAYOUT* layout) {
  if (msg != MSG_GET && msg != MSG_GETDEFAULT && !IsWrite(msg)) return TWCC_BADPROTOCOL;
  if (!layout) return TWCC_BUMMER;
  if (msg == MSG_SET) return caps_.SetFrame(layout->Frame);

  // Asking for the default resets the frame too.
  if (msg != MSG_GET) caps_.ResetFrame();
  *layout = {caps_.ToUnits(caps_.Frame().GetCurrentValue()), 1, 1, 1};
  return TWCC_SUCCESS;
}

Condition CImgTriplet::GetPalette(TW_PALETTE8& palette) {
  const TW_UINT16 type = caps_.Number(ICAP_PIXELTYPE);
  palette.NumColors = type == TWPT_BW ? 2 : 256;
  palette.PaletteType = type == TWPT_RGB ? TWPA_RGB : TWPA_GRAY;
  for (int index = 0; index < palette.NumColors; ++index) {
    // Spreads the entries evenly from black to white: two entries give 0 and 255, and with 256
    // each level equals its index.
    const auto level = static_cast<TW_UINT8>(index * 255 / (palette.NumColors - 1));
    palette.Colors[index] = {static_cast<TW_UINT8>(index), level, level, level};
  }
  return TWCC_SUCCESS;
}

Condition CImgTriplet::SetSkewInformation(const TWOL_LOCATIONDATA& location) {
  if (state_ != TwainState::kOpen) return TWCC_SEQERROR;
  // One bad side refuses the whole record and keeps the earlier one. Zero is accepted. At the
  // limit of 1,048,576 pixels, a 48-bit row takes 6,291,456 bytes.
  for (const std::int32_t side :
       {location.frameWidth, location.frameHeight, location.actualWidth, location.actualHeight})
    if (side < 0 || side > kMaxSkewSide) return TWCC_BADVALUE;
  skew_ = location;
  return TWCC_SUCCESS;
}

Condition CImgTriplet::ImageUSMParamMsg(TW_UINT16 msg, TWOL_USMPARAM* param) {
  if (msg != MSG_GET && msg != MSG_GETDEFAULT && !IsWrite(msg)) return TWCC_BADPROTOCOL;
  // Only MSG_RESET may come without a record, since it neither reads nor fills one.
  if (!param && msg != MSG_RESET) return TWCC_BUMMER;
  if (state_ != TwainState::kOpen) return TWCC_SEQERROR;
  // Unlike the layout, asking for the default here changes nothing; usm_ changes only on a write.
  if (IsWrite(msg))
    usm_ = msg == MSG_SET ? *param : kDefaultUSM;
  else
    *param = msg == MSG_GET ? usm_ : kDefaultUSM;
  return TWCC_SUCCESS;
}
