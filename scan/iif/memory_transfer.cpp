/*
 * Runs a buffered-memory TWAIN transfer from the first image to the last, turning the source's
 * records into the callback's own. Job goes image by image: it fetches the image info, lets the
 * callback accept it, passes on the strips, then ends the transfer to learn how many images are
 * pending. That count drives the loop, and the callback can stop the job at several points by
 * answering false. A session that is a bridge skips the notices, the limit check and the screen
 * gamma.
 */
#include "scan/iif/memory_transfer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "scan/iif/capabilities.h"
#include "scan/iif/operations/composite.h"

namespace iif {
namespace {

constexpr TW_UINT32 kLargestStrip = 256 * 1024, kModestStrip = 64 * 1024;
constexpr double kReflectiveResolutionLimit = 1200;

// The code goes into the upper 16 bits, so a count of 3 becomes 0x30000. A type without a count
// becomes 0.
std::uint32_t ConvertPixelType(TW_UINT16 type) { return CountFromOne<TWPT_CIEXYZ + 1>(type).value_or(0) << 16; }
std::uint32_t ConvertCompression(TW_UINT16 compression) { return UpTo<TWCP_BITFIELDS>(compression).value_or(0); }
std::uint32_t ConvertPaletteType(TW_UINT16 type) { return UpTo<TWPA_CMY>(type).value_or(0); }
// Only a flag standing alone passes: TWMF_POINTER, 8, stays 8, but TWMF_APPOWNS | TWMF_POINTER, 1
// + 8 = 9, has two bits set and becomes 0.
std::uint32_t ConvertMemoryFlag(TW_UINT32 flags) {
  return std::has_single_bit(flags) && flags <= TWMF_HANDLE ? flags : 0;
}

tag_EF_IMAGEINFO ConvertImageInfoRecord(const TW_IMAGEINFO& info) {
  tag_EF_IMAGEINFO result{.XResolution = twain::ToFloat(info.XResolution),
                          .YResolution = twain::ToFloat(info.YResolution),
                          .ImageWidth = info.ImageWidth,
                          .ImageLength = info.ImageLength,
                          .SamplesPerPixel = info.SamplesPerPixel,
                          .BitsPerPixel = info.BitsPerPixel,
                          .Planar = info.Planar != 0,
                          .PixelType = ConvertPixelType(info.PixelType),
                          .Compression = ConvertCompression(info.Compression)};
  std::ranges::copy(info.BitsPerSample, result.BitsPerSample);
  return result;
}

TW_PALETTE8 GrayRamp() {
  TW_PALETTE8 palette{.NumColors = 256};
  for (int i = 0; i < palette.NumColors; ++i) {
    const auto level = static_cast<TW_UINT8>(i);
    palette.Colors[i] = {level, level, level, level};
  }
  return palette;
}

// Never less than the source's minimum, which is one row.
platform::OwnedHandle NewStripBuffer(const TW_SETUPMEMXFER& sizes) {
  // Falls back to smaller sizes when memory is short. With Preferred at 1 MB and a minimum of 100
  // KB it tries 256 KB and then 100 KB, as the minimum overrides 64 KB.
  for (const TW_UINT32 size : {std::min(sizes.Preferred, kLargestStrip), kModestStrip, sizes.MinBufSize}) {
    platform::OwnedHandle buffer(platform::NewHandle(std::max(size, sizes.MinBufSize)));
    if (!buffer.Bytes().empty()) return buffer;
  }
  return {};
}

class Job {
 public:
  Job(Session& session, StripCallback callback) : session_(session), callback_(callback) {}

  bool Run() {
    Notify(StripCode::kRunStart);
    // The first image is taken without looking at pending_, which holds no count before the first
    // MSG_ENDXFER.
    bool going = TransferImage();
    while (going && pending_.Count != 0) going = TransferImage();
    // One finished image is enough for this kAbort, even if the job failed later. Its argument is
    // not null, unlike that of the kAbort in TransferStrips.
    bool delivered = going || anyFinished_;
    if (delivered) Notify(StripCode::kAbort, &delivered);
    Notify(StripCode::kRunEnd);
    return going;
  }

 private:
  // The news that only ScanStation's object gives.
  void Notify(StripCode code, void* a = nullptr) {
    // The callback's answer is dropped, so these notices cannot stop the job.
    if (!session_.IsBridge()) callback_(code, a, nullptr);
  }

  bool Pending(TW_UINT16 msg) { return session_.Control(DAT_PENDINGXFERS, msg, &pending_); }

  // These two always answer false, for the job is over.
  bool EndTransfer() {
    session_.KeepingErrors([this] { Pending(MSG_ENDXFER); });
    return false;
  }
  bool EndTransferAndFrames() {
    TWOL_SETTINGFRAME none{};
    session_.KeepingErrors([&] { session_.Image(DAT_OLSETTINGFRAME, MSG_RESET, &none); });
    return EndTransfer();
  }

  bool TransferImage() {
    // Counts of 0, 1 and 2 give the first, second and again first of a pair. The count rises for a
    // bridge too, and from here on it is the image's number, starting from 1.
    Notify(imageCount_++ % 2 ? StripCode::kSecondOfPair : StripCode::kFirstOfPair);
    if (!session_.Image(DAT_IMAGEINFO, MSG_GET, &info_)) return false;
    if (!session_.IsBridge() && !CheckMltPgLimit()) {
      EndTransferAndFrames();
      session_.KeepingErrors([this] { Pending(MSG_RESET); });
      return false;
    }
    if (!TransferStrips()) return false;

    // Comes before kImageEnd, whose argument is the fresh pending_. A failure is held back in
    // `ended`, so that the callback still hears of the image.
    const bool ended = Pending(MSG_ENDXFER);
    if (!callback_(StripCode::kImageEnd, &pending_, nullptr)) return EndTransferAndFrames();
    anyFinished_ = true;
    return (pending_.Count != 0 || Pending(MSG_RESET)) && ended;
  }

  bool CheckMltPgLimit() {
    tag_EF_IMAGEINFO info = ConvertImageInfoRecord(info_);
    info.ImageNumber = imageCount_;
    if (!callback_(StripCode::kNextImage, &info, nullptr)) return false;

    tag_EF_RANGE resolution, scaling;
    std::uint16_t lightPath = TWLP_REFLECTIVE;
    double limit = kReflectiveResolutionLimit;
    if (!Negotiate(session_, kXResolution, CapOp::kGet, &resolution) ||
        !Negotiate(session_, kXScaling, CapOp::kGet, &scaling) ||
        !Negotiate(session_, kLightPath, CapOp::kGetCurrent, &lightPath) ||
        (lightPath != TWLP_REFLECTIVE && !CapXNativeResolution(session_, CapOp::kGet, &limit, TWLP_TRANSMISSIVE))) {
      return false;
    }
    // A resolution of 600.5 at a scaling of 2 gives 600 * 2 = 1200, which keeps within the
    // reflective limit. A scaling of 3 gives 1800, and the callback decides.
    const double effective = std::trunc(std::trunc(resolution.CurrentValue) * scaling.CurrentValue);
    return effective <= std::trunc(limit) || callback_(StripCode::kHighResolution, nullptr, nullptr);
  }

  bool TransferStrips() {
    TW_SETUPMEMXFER sizes{};
    if (!session_.Control(DAT_SETUPMEMXFER, MSG_GET, &sizes)) return false;
    const platform::OwnedHandle handle = NewStripBuffer(sizes);
    if (!handle) return session_.Fail(kIFNoMemory);
    const std::span<std::uint8_t> buffer = handle.Bytes();
    tag_EF_RANGE gamma{};
    if (!session_.IsBridge() && !Negotiate(session_, kScreenGamma, CapOp::kGet, &gamma)) return false;

    TW_IMAGEMEMXFER strip{};
    for (bool first = true;; first = false) {
      // Set again for each strip, because the source gets this record to write in and must be
      // offered the whole buffer every time.
      strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
      const TW_UINT16 result = session_.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
      if (result != TWRC_SUCCESS && result != TWRC_XFERDONE) {
        EndTransfer();
        callback_(StripCode::kAbort, nullptr, nullptr);
        return false;
      }
      session_.ClearError();  // TWRC_XFERDONE is none.
      // Waits for the first strip, so that the callback hears of an image start only once a strip
      // has arrived.
      if (first && !DoStart(gamma.CurrentValue)) {
        EndTransfer();
        return session_.Fail(kIFRefused);
      }
      if (!DoContinue(buffer.data(), strip)) return EndTransfer();
      // Tested after DoContinue, because the strip that comes with TWRC_XFERDONE holds pixels too.
      if (result == TWRC_XFERDONE) return true;
    }
  }

  TW_PALETTE8 SetPalette() {
    if (info_.PixelType == TWPT_RGB) return {};
    if (info_.PixelType == TWPT_GRAY) return GrayRamp();
    if (info_.PixelType != TWPT_BW) {
      TW_PALETTE8 palette{};
      return session_.Image(DAT_PALETTE8, MSG_GET, &palette) ? palette : GrayRamp();
    }
    // Chocolate, also assumed without an answer, makes 0 black and 1 white. Vanilla gives zero =
    // 255 and one = ~255, which is 0 in eight bits.
    const auto flavor = session_.Ask(ICAP_PIXELFLAVOR, MSG_GETCURRENT, TWON_DONTCARE16);
    const bool vanilla = flavor && flavor->Getvalue(MSG_GETCURRENT).value_or(TWPF_CHOCOLATE) != TWPF_CHOCOLATE;
    const TW_UINT8 zero = vanilla ? 255 : 0, one = ~zero;
    return {.NumColors = 2, .Colors = {{0, zero, zero, zero}, {1, one, one, one}}};
  }

  bool DoStart(double gamma) {
    tag_EF_IMAGEINFO info = ConvertImageInfoRecord(info_);
    info.ScreenGamma = gamma;
    const TW_PALETTE8 colors = SetPalette();
    // The count comes from the source, so it is held to the table's size; a larger one would make
    // copy_n read past the table.
    tag_EF_PALETTE palette{std::min<std::uint32_t>(colors.NumColors, std::size(colors.Colors)),
                           ConvertPaletteType(colors.PaletteType)};
    std::copy_n(colors.Colors, palette.NumColors, palette.Colors);
    return callback_(StripCode::kImageStart, &info, &palette);
  }

  bool DoContinue(std::uint8_t* pixels, const TW_IMAGEMEMXFER& strip) {
    tag_EF_IMAGEMEMXFER record{.Compression = ConvertCompression(strip.Compression),
                               .BytesPerRow = strip.BytesPerRow,
                               .Columns = strip.Columns,
                               .Rows = strip.Rows,
                               .XOffset = strip.XOffset,
                               .YOffset = strip.YOffset,
                               .BytesWritten = strip.BytesWritten,
                               .MemoryFlags = ConvertMemoryFlag(strip.Memory.Flags),
                               .MemoryLength = strip.Memory.Length,
                               .Memory = strip.Memory.TheMem};
    return callback_(StripCode::kStrip, pixels, &record);
  }

  Session& session_;
  StripCallback callback_;
  TW_IMAGEINFO info_{};
  TW_PENDINGXFERS pending_{};
  std::uint32_t imageCount_ = 0;
  bool anyFinished_ = false;
};

}  // namespace

bool DoMemTransfer(Session& session, StripCallback callback) { return Job(session, callback).Run(); }

}  // namespace iif
