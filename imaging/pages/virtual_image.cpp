/*
 * Keeps a page as square tiles in work files, at full size and as a reduced copy, and draws either
 * into the current port. Setup has a drawer paint the page band by band, cuts the bands into tiles
 * and records where each lies in its file; SetupSmallImageFiles then scales those tiles down.
 * RotateBy turns tiles in place and recomputes their rectangles, and Draw uses a cached picture of
 * the reduced copy or falls back to DrawTiles. The tile buffers are shared by all page images, so
 * Initialize must run first. Full-size image files may be shared between copies and are counted in
 * FileCounter.
 */
#include "imaging/pages/virtual_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/image_drawers.h"
#include "imaging/pages/image_rotate.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resources.h"

namespace pages {
namespace {

constexpr std::int16_t kPlaceholderPicture = 300;  // 301 to 303 for the other turns.
constexpr std::int16_t kOutOfMemoryError = -108;
constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;

// One limit for all page images. It bounds the band buffers in CreateGWorlds and the cached
// pictures in MakeCaches.
std::size_t cacheLimit = kDefaultBudget;

// ---- rectangles

std::int32_t Width(const Rect& r) { return r.right - r.left; }
// Stays in 32 bits, unlike URect::Height, so a rectangle from -20000 to 20000 measures 40000 here
// instead of wrapping.
std::int32_t Height(const Rect& r) { return r.bottom - r.top; }
bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

Rect Make(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left), static_cast<std::int16_t>(bottom),
          static_cast<std::int16_t>(right)};
}

Rect AtOrigin(const Rect& r) { return Make(0, 0, Height(r), Width(r)); }

Rect Sect(const Rect& a, const Rect& b) {
  const Rect r =
      Make(std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right));
  // Rectangles that do not meet give the zero rectangle, which callers detect with Empty.
  return Empty(r) ? Rect{} : r;
}

std::int32_t MapValue(std::int32_t value, std::int32_t from, std::int32_t fromSize, std::int32_t to,
                      std::int32_t toSize) {
  // 300 in a length of 1000 mapped to a length of 250 gives 75. The product needs 64 bits before
  // the division, which truncates. A source without length maps everything to the start of the
  // target.
  return fromSize <= 0 ? to : to + static_cast<std::int32_t>(std::int64_t{value - from} * toSize / fromSize);
}

// `r` as it lies in `from`, carried over to `to`.
Rect MapRect(const Rect& r, const Rect& from, const Rect& to) {
  // Each edge is mapped by itself, so two tiles that share an edge still share it afterwards, with
  // neither a gap nor an overlap between them.
  return Make(MapValue(r.top, from.top, Height(from), to.top, Height(to)),
              MapValue(r.left, from.left, Width(from), to.left, Width(to)),
              MapValue(r.bottom, from.top, Height(from), to.top, Height(to)),
              MapValue(r.right, from.left, Width(from), to.left, Width(to)));
}

bool IsReducedMode(EM_DrawOption mode) {
  return mode == kDrawReduced || mode == kDrawReducedMasked || mode == kDrawReducedOr;
}

// Rounds up to whole tiles: with a side of 128, a length of 300 takes 3 tiles, the last of them
// partly outside the page.
std::int16_t Tiles(std::int32_t length) { return static_cast<std::int16_t>((length + kChunkSide - 1) / kChunkSide); }

// ---- tile buffers: the pixels of one tile at a depth, rows of 512, 128 or 16 bytes

struct TileBuffer {
  explicit TileBuffer(std::int16_t depth)
      : depth(depth), rowBytes(kChunkSide * depth / 8), bytes(static_cast<std::size_t>(rowBytes) * kChunkSide) {}

  std::uint8_t* Row(std::int32_t y) { return bytes.data() + static_cast<std::size_t>(y) * rowBytes; }

  void Erase() {
    // White: opaque white words, grey index 0, clear bits.
    std::fill(bytes.begin(), bytes.end(), depth == 32 ? 0xFF : 0x00);
  }

  std::int16_t depth;
  // Must stay declared before `bytes`, whose size is computed from it; members are initialised in
  // the order of declaration.
  std::int32_t rowBytes;
  std::vector<std::uint8_t> bytes;
  // Where the tile lies on the page. It has to be set before BandToTile or TileToPort, which turn
  // page coordinates into buffer positions with it.
  Rect bounds = kChunkBounds;
};

// One buffer for each depth, shared by all page images, so a tile's pixels last only until the
// next tile is read or built. The alpha buffer is separate from the 8-bit one because an 8-bit
// page needs its image tile and its mask tile at the same time.
std::unique_ptr<TileBuffer> sChunkGWorld32, sChunkGWorld8, sChunkGWorld1, sChunkGWorldAlpha;

TileBuffer* GetChunkGWorld(std::int16_t depth) {
  switch (depth) {
    case 32: return sChunkGWorld32.get();
    case 8: return sChunkGWorld8.get();
    case 1: return sChunkGWorld1.get();
    // Setup relies on this null to refuse other depths, and also a call made before Initialize.
    default: return nullptr;
  }
}

std::uint32_t Level(std::uint32_t word) {
  // The weights add up to 256, so white comes out as exactly 255 and black as 0.
  return ((word >> 16 & 0xFF) * 77 + (word >> 8 & 0xFF) * 151 + (word & 0xFF) * 28) >> 8;
}

// A pixel of a port into a tile: 32 bits as A R G B, 8 bits as a grey index (0 white), 1 bit set for black. A mask
// tile holds 255 where its band was painted black.
void PutPixel(TileBuffer& tile, std::int32_t x, std::int32_t y, std::uint32_t word, bool mask) {
  std::uint8_t* row = tile.Row(y);
  switch (tile.depth) {
    case 32:
      row[4 * x] = 0xFF;
      row[4 * x + 1] = static_cast<std::uint8_t>(word >> 16);
      row[4 * x + 2] = static_cast<std::uint8_t>(word >> 8);
      row[4 * x + 3] = static_cast<std::uint8_t>(word);
      break;
    // A mask is read from the red channel alone, without weighting: black (0) is stored as 255 and
    // white as 0.
    case 8: row[x] = static_cast<std::uint8_t>(255 - (mask ? (word >> 16 & 0xFF) : Level(word))); break;
    case 1:
      // Bits are only ever set here, so the tile must have been erased first. Pixel 10 sets 0x20
      // in byte 1.
      if (Level(word) < 128) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | 0x80 >> (x % 8));
      break;
    default: break;
  }
}

// Undoes PutPixel's coding, always with full alpha. A mask tile's 255 comes back as black, which
// is what MixInto expects of a mask.
std::uint32_t GetPixel(TileBuffer& tile, std::int32_t x, std::int32_t y) {
  const std::uint8_t* row = tile.Row(y);
  const auto grey = [](std::uint32_t level) { return 0xFF000000u | level << 16 | level << 8 | level; };
  switch (tile.depth) {
    case 32:
      return 0xFF000000u | std::uint32_t{row[4 * x + 1]} << 16 | std::uint32_t{row[4 * x + 2]} << 8 | row[4 * x + 3];
    case 8: return grey(255u - row[x]);
    default: return grey((row[x / 8] >> (7 - x % 8)) & 1 ? 0u : 255u);
  }
}

// The band's pixels inside the tile's bounds go into the tile, which is erased first.
void BandToTile(LGWorld& band, TileBuffer& tile, bool mask) {
  tile.Erase();
  // A tile at the page's edge can reach beyond the band; what is not covered keeps the white of
  // the erase.
  const Rect part = Sect(band.Bounds(), tile.bounds);
  for (std::int32_t y = part.top; y < part.bottom; ++y) {
    const std::uint32_t* in = band.PixelRow(static_cast<std::int16_t>(y));
    if (!in) Throw(kNilPointer);
    for (std::int32_t x = part.left; x < part.right; ++x) {
      PutPixel(tile, x - tile.bounds.left, y - tile.bounds.top, in[x - band.Bounds().left], mask);
    }
  }
}

// `from` of the tile onto `into` of the port, pixel by pixel without filtering, clipped to the port.
void TileToPort(TileBuffer& tile, const Rect& from, LGWorld& port, const Rect& into) {
  const Rect bounds = port.Bounds();
  const Rect target = Sect(into, bounds);
  if (Empty(target) || Empty(from)) return;
  for (std::int32_t y = target.top; y < target.bottom; ++y) {
    std::uint32_t* out = port.PixelRow(static_cast<std::int16_t>(y));
    if (!out) Throw(kNilPointer);
    // The position is taken relative to `into`, not to the clipped target, so clipping cuts the
    // picture without shifting or rescaling it. With 128 rows shown in 64, row 10 reads source row
    // 20.
    const std::int32_t sy =
        from.top + static_cast<std::int32_t>(std::int64_t{y - into.top} * Height(from) / Height(into));
    for (std::int32_t x = target.left; x < target.right; ++x) {
      const std::int32_t sx =
          from.left + static_cast<std::int32_t>(std::int64_t{x - into.left} * Width(from) / Width(into));
      out[x - bounds.left] = GetPixel(tile, sx - tile.bounds.left, sy - tile.bounds.top);
    }
  }
}

// ---- transfers that mix with what the port holds: through a mask, and ored

std::uint32_t Mix(std::uint32_t over, std::uint32_t under, std::uint32_t weight) {
  const auto channel = [&](int shift) {
    const std::uint32_t a = over >> shift & 0xFF, b = under >> shift & 0xFF;
    // The 127 rounds to nearest. Weight 255 gives exactly `over` and weight 0 exactly `under`, so
    // full and empty mask areas are not changed by rounding.
    return ((a * weight + b * (255 - weight) + 127) / 255) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// `from` of the source onto `into` of the port, each pixel as far as the weights say: through a mask (black takes
// the source, white keeps the port's pixel), or ored (the fore colour as far as the source is dark). The port's
// pixels are taken, mixed offscreen and put back, so that this draws into a window as into an offscreen port.
void MixInto(LGWorld& port, const LGWorld& source, const LGWorld* mask, const Rect& from, const Rect& into) {
  if (Empty(into) || Empty(from)) return;
  auto under = platform::Port::NewOffscreen(into);
  auto over = platform::Port::NewOffscreen(into);
  auto weights = platform::Port::NewOffscreen(into);
  if (!under || !over || !weights) Throw(kNilPointer);
  under->CopyFrom(port, into, into);
  over->CopyFrom(source, from, into);
  if (mask) weights->CopyFrom(*mask, from, into);
  const RGBColor fore = port.state.foreColor;
  // The colour's components have 16 bits; their high bytes make the 32-bit pixel.
  const std::uint32_t ink = 0xFF000000u | std::uint32_t(fore.red >> 8) << 16 | std::uint32_t(fore.green >> 8) << 8 |
                            std::uint32_t(fore.blue >> 8);
  for (std::int32_t y = into.top; y < into.bottom; ++y) {
    std::uint32_t* out = under->PixelRow(static_cast<std::int16_t>(y));
    const std::uint32_t* in = over->PixelRow(static_cast<std::int16_t>(y));
    const std::uint32_t* weight = weights->PixelRow(static_cast<std::int16_t>(y));
    if (!out || !in || !weight) Throw(kNilPointer);
    for (std::int32_t x = 0; x < Width(into); ++x) {
      // Both weights are inverted levels. With a mask, black (level 0) gives 255 and takes the
      // source fully; without one, the source itself is the weight and only the port's fore colour
      // is laid on.
      out[x] = mask ? Mix(in[x], out[x], 255 - Level(weight[x])) : Mix(ink, out[x], 255 - Level(in[x]));
    }
  }
  port.CopyFrom(*under, into, into);
}

// ---- tile files

class TileFile {
 public:
  TileFile(const FSSpec& spec, platform::OpenMode mode) {
    auto opened = platform::File::Open(spec, mode);
    if (!opened) Throw(opened.error);
    file_ = std::move(*opened);
  }

  // Returns the offset at which the tile starts, for the caller to keep in the tile's record. It
  // writes at the current position, so tiles follow each other as long as nothing seeks in
  // between.
  std::uint32_t Append(const TileBuffer& tile) {
    const auto at = file_.Position();
    if (!at) Throw(at.error);
    if (const OSErr error = file_.Write(tile.bytes)) Throw(error);
    return static_cast<std::uint32_t>(*at);
  }

  void Rewind() {
    if (const OSErr error = file_.Seek(0)) Throw(error);
    // Cutting the file as well keeps tiles of an earlier, longer run from staying behind the new
    // ones.
    if (const OSErr error = file_.SetSize(0)) Throw(error);
  }

  void Read(TileBuffer& tile, std::uint32_t offset, std::uint32_t length) {
    // A record whose length differs from the buffer was not written at this depth, and is refused
    // before anything is read.
    if (length != tile.bytes.size()) Throw(platform::kEndOfFile);
    if (const OSErr error = file_.Seek(offset)) Throw(error);
    const auto count = file_.Read(tile.bytes);
    // A short read counts as an error, since the shared buffer would otherwise be used with part
    // of another tile in it.
    if (!count || *count != length) Throw(count.error ? count.error : platform::kEndOfFile);
  }

  // Overwrites a tile where it is. Tiles of one depth all have the same size, so a turned tile
  // fits its old place and the offsets in the records stay valid.
  void Write(const TileBuffer& tile, std::uint32_t offset) {
    if (const OSErr error = file_.Seek(offset)) Throw(error);
    if (const OSErr error = file_.Write(tile.bytes)) Throw(error);
  }

 private:
  platform::File file_;
};

// The band buffers of an area: as wide as its whole tiles, as high as they are or as the budget allows, down to one
// row of tiles.
struct Bands {
  std::unique_ptr<LGWorld> image, mask;
  Rect bounds{};
};

Bands CreateGWorlds(const Rect& area, bool withMask) {
  const std::int32_t width = Tiles(Width(area)) * kChunkSide;
  std::int32_t height = Tiles(Height(area)) * kChunkSide;
  // Ports hold 4 bytes a pixel, and a mask doubles that. Under a limit of 32 MB, a page of 3000 x
  // 9000 without a mask gets a width of 3072 and 12288 bytes a row, so the height falls from 9088
  // to 2688 and the page takes four bands.
  const std::size_t perRow = std::size_t(width) * 4 * (withMask ? 2 : 1);
  while (height > kChunkSide && perRow * std::size_t(height) > cacheLimit) height -= kChunkSide;
  Bands bands;
  for (;; height -= kChunkSide) {
    bands.bounds = Make(0, 0, height, width);
    bands.image = platform::Port::NewOffscreen(bands.bounds);
    bands.mask = withMask ? platform::Port::NewOffscreen(bands.bounds) : nullptr;
    if (bands.image && (bands.mask || !withMask)) return bands;
    // A failed allocation is tried again with one row of tiles less; only when a single row cannot
    // be had either does it give up.
    if (height <= kChunkSide) Throw(kOutOfMemoryError);
  }
}

void PlaceBand(Bands& bands, const Rect& band) {
  for (LGWorld* world : {bands.image.get(), bands.mask.get()}) {
    if (!world) continue;
    // Moving the origin lets drawers and tiles address the band in page coordinates. The drawing
    // state is reset before the erase, so nothing that was set or painted for the previous band
    // carries over.
    world->SetOrigin({band.top, band.left});
    world->state = {};
    world->EraseRect(world->Bounds());
  }
}

// Writes the tiles of one band that meet the page, and gives their records.
void WriteBandTiles(Bands& bands, const Rect& band, const Rect& page, std::int16_t depth, TileFile* image,
                    TileFile* mask, std::vector<ChunkImageRecod>* records, std::size_t* maskIndex) {
  TileBuffer& tile = *ThrowIfNull(GetChunkGWorld(depth));
  TileBuffer& alpha = *ThrowIfNull(sChunkGWorldAlpha.get());
  for (std::int32_t top = band.top; top < band.bottom; top += kChunkSide) {
    for (std::int32_t left = band.left; left < band.right; left += kChunkSide) {
      const Rect tileRect = Make(top, left, top + kChunkSide, left + kChunkSide);
      const Rect visible = Sect(tileRect, page);
      // The band is rounded up to whole tiles and may run past the page; tiles entirely outside
      // get neither a record nor space in the file.
      if (Empty(visible)) continue;
      // `position` is the tile's row and column on the unturned page. RotateBy places tiles by it
      // and never changes it, while the two rectangles follow the turns.
      ChunkImageRecod record{
          .tileRect = tileRect,
          .visibleRect = visible,
          .position = {static_cast<std::int16_t>(top / kChunkSide), static_cast<std::int16_t>(left / kChunkSide)}};
      if (image) {
        tile.bounds = tileRect;
        BandToTile(*bands.image, tile, false);
        record.imageOffset = image->Append(tile);
        record.imageLength = static_cast<std::uint32_t>(tile.bytes.size());
      }
      if (mask && bands.mask) {
        alpha.bounds = tileRect;
        BandToTile(*bands.mask, alpha, true);
        record.maskOffset = mask->Append(alpha);
        record.maskLength = static_cast<std::uint32_t>(alpha.bytes.size());
      }
      if (records) {
        records->push_back(record);
      } else if (maskIndex) {
        ++*maskIndex;  // Only the masks are rewritten; the records stay.
      }
    }
  }
}

std::string HexName() {
  const auto micros =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(platform::Now()).count());
  char name[32];
  std::snprintf(name, sizeof name, "%s%X%X", kTilePrefix, static_cast<unsigned>(micros >> 32),
                static_cast<unsigned>(micros & 0xFFFFFFFFu));
  return name;
}

constexpr const char* kExtensions[] = {".img", ".alp", ".simg", ".salp"};

// Four fresh, free names in the copy-image work folder.
void NameChunkFiles(FSSpec* (&specs)[4]) {
  FSSpec folder;
  ThrowIfError(CUtilityFunction::GetMICopyImageTempDir(&folder));
  std::int32_t id = 0;
  bool isFolder = false;
  ThrowIfError(UFSSpec::GetDirectoryID(folder, id, isFolder));
  if (!isFolder) Throw(platform::kBadParameter);
  const std::string base = HexName();
  for (int i = 0; i < 4; ++i) {
    *specs[i] = {};
    const auto spec = UFSSpec::Child(folder, base + kExtensions[i]);
    // A missing item is the wanted answer. A name that is already taken is not refused here;
    // SetupChunkFiles meets it when it creates the file.
    if (!spec && spec.error != platform::kFileNotFound) Throw(spec.error);
    *specs[i] = spec.value;
  }
}

}  // namespace

// ---- the registry of shared full-size tile files

COriginalImageList& FileCounter() {
  static COriginalImageList sFileCounter;
  return sFileCounter;
}

namespace {
bool SameFile(const FSSpec& a, const FSSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && platform::EqualIgnoringCase(a.name.View(), b.name.View());
}
}  // namespace

std::int16_t COriginalImageList::Add(const FSSpec& file) {
  for (PrivateRec& record : records_) {
    // The file is already in use by another page image, so only its count grows. Names are
    // compared without regard to case.
    if (SameFile(record.file, file)) return ++record.count;
  }
  records_.push_back({file, 1});
  return 1;
}

std::int16_t COriginalImageList::Release(const FSSpec& file) {
  for (auto record = records_.begin(); record != records_.end(); ++record) {
    if (!SameFile(record->file, file)) continue;
    const std::int16_t left = --record->count;
    // The last user's record goes, so a later Add of the same file starts at 1 again.
    if (left <= 0) records_.erase(record);
    return std::max<std::int16_t>(left, 0);
  }
  // A file that was never added gives 0 too, the same answer as after its last release.
  return 0;
}

// ---- the page image

void CVirtualImage::Initialize() {
  // Has to run before a page image is set up, turned or drawn, since all of these take their tiles
  // through these buffers.
  sChunkGWorld32 = std::make_unique<TileBuffer>(32);
  sChunkGWorld8 = std::make_unique<TileBuffer>(8);
  sChunkGWorld1 = std::make_unique<TileBuffer>(1);
  sChunkGWorldAlpha = std::make_unique<TileBuffer>(8);
}

// Page images may still be destroyed after this, as their destructor needs files and caches but no
// tile buffer. Setting up or drawing tiles needs Initialize again.
void CVirtualImage::Terminate() {
  sChunkGWorld32.reset();
  sChunkGWorld8.reset();
  sChunkGWorld1.reset();
  sChunkGWorldAlpha.reset();
}

// 0 brings back the default. The new limit applies to buffers made from now on; cached pictures
// that exist are kept.
void CVirtualImage::SetCacheLimit(std::size_t bytes) { cacheLimit = bytes ? bytes : kDefaultBudget; }

CVirtualImage::CVirtualImage(std::int16_t maxReducedSize) : maxReducedSize_(maxReducedSize) {}

CVirtualImage::~CVirtualImage() {
  DeleteChunkFiles();
  DropCaches();
}

void CVirtualImage::DropCaches() {
  cache_.reset();
  maskCache_.reset();
}

void CVirtualImage::Clear() {
  // Comes first because it needs the file names and hasFiles_, which are reset below.
  DeleteChunkFiles();
  chunks_.clear();
  smallChunks_.clear();
  DropCaches();
  hasFiles_ = valid_ = false;
  setupBounds_ = pageRect_ = smallRect_ = {};
  grid_ = smallGrid_ = {};
  imageFile_ = maskFile_ = smallImageFile_ = smallMaskFile_ = {};
  rotation_ = fullRotation_ = 0;
}

void CVirtualImage::SetupChunkFiles() {
  FSSpec* specs[4] = {&imageFile_, &maskFile_, &smallImageFile_, &smallMaskFile_};
  // A name is taken only when two page images read the clock in the same microsecond: then name them again.
  for (int attempt = 0;; ++attempt) {
    NameChunkFiles(specs);
    int made = 0;
    OSErr error = platform::kNoErr;
    for (; made < 4; ++made) {
      if ((error = platform::CreateFile(*specs[made]))) break;
    }
    if (made == 4) break;
    // Deletes only the files made in this attempt; the one whose name was taken belongs to someone
    // else and stays.
    for (int i = 0; i < made; ++i) platform::DeleteItem(*specs[i]);
    for (FSSpec* spec : specs) *spec = {};
    if (error != platform::kDuplicateName || attempt >= 100) Throw(error);
  }
  // Only the full-size image file is counted, because it is the only one that a copied page image
  // can share.
  FileCounter().Add(imageFile_);
  // Set last: until all four files exist, DeleteChunkFiles does nothing.
  hasFiles_ = true;
}

void CVirtualImage::DeleteChunkFiles() {
  if (!hasFiles_) return;
  // The image file goes with its last user; the other three belong to this page image alone and go
  // at once.
  if (FileCounter().Release(imageFile_) == 0) platform::DeleteItem(imageFile_);
  for (const FSSpec* spec : {&maskFile_, &smallImageFile_, &smallMaskFile_}) platform::DeleteItem(*spec);
  hasFiles_ = false;
}

void CVirtualImage::Setup(const Rect& bounds, CImageDrawer* drawer, bool withMask, std::int16_t depth,
                          const RGBColor& fore, const RGBColor& back) {
  // Gives up the files, records and caches of the previous page, so a failure further on leaves
  // the page image not valid instead of holding the old page.
  Clear();
  ThrowIfNull(drawer);
  // Checked before any file is created, so an unsupported depth leaves nothing on the disk.
  if (!GetChunkGWorld(depth)) Throw(kOutOfMemoryError);
  depth_ = depth;
  foreColor_ = fore;
  backColor_ = back;
  hasMask_ = withMask;
  setupBounds_ = bounds;
  // From here on the page starts at 0, 0, wherever the drawer's bounds were; tile records and
  // drawing both use these coordinates.
  pageRect_ = AtOrigin(bounds);
  grid_ = {Tiles(Height(pageRect_)), Tiles(Width(pageRect_))};
  SetupChunkFiles();
  rotation_ = 0;

  Bands bands = CreateGWorlds(pageRect_, withMask);
  TileFile image(imageFile_, platform::OpenMode::kReadWrite);
  TileFile mask(maskFile_, platform::OpenMode::kReadWrite);
  const std::int32_t bandHeight = Height(bands.bounds), bandWidth = Width(bands.bounds);
  drawer->DrawContentsBegin();
  try {
    for (std::int32_t top = 0; top < Height(pageRect_); top += bandHeight) {
      // A band is as wide as the page's whole tiles, so this runs once for each band and tiles are
      // written in row order.
      for (std::int32_t left = 0; left < Width(pageRect_); left += bandWidth) {
        const Rect band = Make(top, left, top + bandHeight, left + bandWidth);
        PlaceBand(bands, band);
        drawer->DrawContents(pageRect_, band, bands.image.get(), bands.mask.get());
        WriteBandTiles(bands, band, pageRect_, depth_, &image, withMask ? &mask : nullptr, &chunks_, nullptr);
      }
    }
  } catch (...) {
    // The drawer is told of the end on failure as well. valid_ is still false then, and hasFiles_
    // makes the next Clear or the destructor remove the files.
    drawer->DrawContentsEnd();
    throw;
  }
  drawer->DrawContentsEnd();
  // Must precede the next call, which returns at once for a page that is not valid.
  valid_ = true;
  SetupSmallImageFiles(false);
}

void CVirtualImage::Setup(const tagMFImageInfo& page, std::int32_t maxSize) {
  CRawImageDrawer drawer(page, maxSize);
  // When the drawer is not valid nothing is called, and the page image keeps what it had.
  if (drawer.IsValid()) Setup(*drawer.GetSrcBounds(), &drawer, false, 32, platform::kBlack, platform::kWhite);
}

void CVirtualImage::SetupSmallImageFiles(bool maskOnly) {
  if (!valid_) return;
  // Stays false if anything below throws, so that Draw shows the placeholder instead of a
  // half-written copy.
  valid_ = false;
  smallRect_ = pageRect_;
  // Small pages are never enlarged. With a maximum of 600, a page of 3000 x 2000 gets a copy of
  // 600 x 400, while one of 500 x 300 keeps its size.
  if (Width(pageRect_) > maxReducedSize_ || Height(pageRect_) > maxReducedSize_) {
    std::int32_t width = 0, height = 0;
    ZudToLimit(Width(pageRect_), Height(pageRect_), maxReducedSize_, width, height);
    smallRect_ = Make(0, 0, height, width);
  }
  smallGrid_ = {Tiles(Height(smallRect_)), Tiles(Width(smallRect_))};
  Bands bands = CreateGWorlds(smallRect_, hasMask_);
  std::optional<TileFile> image, smallImage;
  TileFile mask(maskFile_, platform::OpenMode::kRead);
  TileFile smallMask(smallMaskFile_, platform::OpenMode::kReadWrite);
  // With maskOnly the small records and their offsets are kept, so the masks have to be written
  // again from the start, in the same order and with the same size.
  smallMask.Rewind();
  if (!maskOnly) {
    image.emplace(imageFile_, platform::OpenMode::kRead);
    smallImage.emplace(smallImageFile_, platform::OpenMode::kReadWrite);
    smallImage->Rewind();
    smallChunks_.clear();
  }
  TileBuffer& tile = *ThrowIfNull(GetChunkGWorld(depth_));
  TileBuffer& alpha = *ThrowIfNull(sChunkGWorldAlpha.get());
  std::size_t maskIndex = 0;
  const std::int32_t bandHeight = Height(bands.bounds), bandWidth = Width(bands.bounds);
  for (std::int32_t top = 0; top < Height(smallRect_); top += bandHeight) {
    for (std::int32_t left = 0; left < Width(smallRect_); left += bandWidth) {
      const Rect band = Make(top, left, top + bandHeight, left + bandWidth);
      PlaceBand(bands, band);
      for (const ChunkImageRecod& record : chunks_) {
        const Rect mapped = MapRect(record.visibleRect, pageRect_, smallRect_);
        // Tiles that do not reach this band are not read. One that straddles two bands is read for
        // both, and TileToPort clips it to each.
        if (Empty(Sect(mapped, band))) continue;
        if (!maskOnly) {
          tile.bounds = record.tileRect;
          image->Read(tile, record.imageOffset, record.imageLength);
          // The visible part is scaled, not the whole tile, so the white padding beyond the page's
          // edge does not get into the reduced copy.
          TileToPort(tile, record.visibleRect, *bands.image, mapped);
        }
        if (hasMask_ && bands.mask) {
          alpha.bounds = record.tileRect;
          mask.Read(alpha, record.maskOffset, record.maskLength);
          TileToPort(alpha, record.visibleRect, *bands.mask, mapped);
        }
      }
      WriteBandTiles(bands, band, smallRect_, depth_, maskOnly ? nullptr : &*smallImage,
                     hasMask_ ? &smallMask : nullptr, maskOnly ? nullptr : &smallChunks_, &maskIndex);
    }
  }
  valid_ = true;
}

CVirtualImage::CVirtualImage(const CVirtualImage& other, bool copyImageFile)
    : maxReducedSize_(other.maxReducedSize_),
      setupBounds_(other.setupBounds_),
      foreColor_(other.foreColor_),
      backColor_(other.backColor_),
      depth_(other.depth_),
      hasMask_(other.hasMask_),
      pageRect_(other.pageRect_),
      grid_(other.grid_),
      chunks_(other.chunks_),
      fullRotation_(other.fullRotation_),
      smallRect_(other.smallRect_),
      smallGrid_(other.smallGrid_),
      smallChunks_(other.smallChunks_),
      rotation_(other.rotation_) {
  // Records without files would point at tiles that nobody can read, so they are dropped. The
  // cached pictures are not copied in either case; Draw makes them when it needs them.
  if (!other.hasFiles_) {
    chunks_.clear();
    smallChunks_.clear();
    return;
  }
  std::optional<Failure> failure;
  FSSpec* specs[4] = {&imageFile_, &maskFile_, &smallImageFile_, &smallMaskFile_};
  const FSSpec* sources[4] = {&other.imageFile_, &other.maskFile_, &other.smallImageFile_, &other.smallMaskFile_};
  bool made[4] = {};
  try {
    NameChunkFiles(specs);
    // With copyImageFile the new page image gets an image file of its own, counted from 1.
    // Otherwise it takes the other's file and raises its count. The masks and the reduced files
    // are copied in both cases.
    if (copyImageFile) {
      ThrowIfError(platform::CopyFile(*sources[0], *specs[0]));
      made[0] = true;
    } else {
      imageFile_ = other.imageFile_;
    }
    FileCounter().Add(imageFile_);
    for (int i = 1; i < 4; ++i) {
      ThrowIfError(platform::CopyFile(*sources[i], *specs[i]));
      made[i] = true;
    }
    hasFiles_ = true;
    valid_ = other.valid_;
    return;
  } catch (const Failure& caught) {
    failure = caught;
  }
  // The destructor does not run for a constructor that throws, so the files are cleaned up here.
  // made[0] keeps a shared image file, or one that was never copied, from being deleted: the count
  // is merely given back.
  if (FileCounter().Release(imageFile_) == 0 && made[0]) platform::DeleteItem(imageFile_);
  for (int i = 1; i < 4; ++i) {
    if (made[i]) platform::DeleteItem(*specs[i]);
  }
  for (FSSpec* spec : specs) *spec = {};
  chunks_.clear();
  smallChunks_.clear();
  valid_ = hasFiles_ = false;
  throw *failure;
}

void CVirtualImage::GetSrcRect(Rect& r, std::int16_t rotation) const {
  const bool across = rotation == 90 || rotation == 270;
  if (!valid_) {
    // Without a page this gives the placeholder's size, 452 wide and 340 high, with the sides
    // exchanged for a quarter turn.
    r = across ? Make(0, 0, 452, 340) : Make(0, 0, 340, 452);
    return;
  }
  r = across ? Make(0, 0, Width(pageRect_), Height(pageRect_)) : AtOrigin(pageRect_);
}

void CVirtualImage::GetSmallSrcRect(Rect& r) const {
  // smallRect_ itself keeps the unturned size; the turn is applied only in what is handed out.
  r = rotation_ == 90 || rotation_ == 270 ? Make(0, 0, Width(smallRect_), Height(smallRect_)) : AtOrigin(smallRect_);
}

void CVirtualImage::MakeCaches(const Rect& target) {
  DropCaches();
  const std::size_t bytes = std::size_t(Width(target)) * std::size_t(Height(target)) * 4;
  // A reduced copy of 600 x 400 needs 960000 bytes, or twice that with a mask. Above the limit no
  // cache is made, and Draw falls back to DrawTiles.
  if (Empty(target) || bytes * (hasMask_ ? 2 : 1) > cacheLimit) return;
  cache_ = platform::Port::NewOffscreen(target);
  if (hasMask_) maskCache_ = platform::Port::NewOffscreen(target);
}

void CVirtualImage::RotateBy(std::int16_t degrees, bool reduced) {
  degrees = CImageRotate::NormalAngle(degrees);
  std::int16_t& angle = reduced ? rotation_ : fullRotation_;
  // The angle is updated before the check below, so a page that is not valid still shows the
  // placeholder for its turn.
  angle = CImageRotate::NormalAngle(angle + degrees);
  if (!valid_) return;

  Rect target{};
  reduced ? GetSmallSrcRect(target) : GetSrcRect(target, angle);
  std::vector<ChunkImageRecod>& records = reduced ? smallChunks_ : chunks_;
  const Point grid = reduced ? smallGrid_ : grid_;
  TileFile image(reduced ? smallImageFile_ : imageFile_, platform::OpenMode::kReadWrite);
  std::optional<TileFile> mask;
  if (hasMask_) mask.emplace(reduced ? smallMaskFile_ : maskFile_, platform::OpenMode::kReadWrite);
  TileBuffer& tile = *ThrowIfNull(GetChunkGWorld(depth_));
  TileBuffer& alpha = *ThrowIfNull(sChunkGWorldAlpha.get());
  // The caches take the turned size and have to exist before the loop, which fills them tile by
  // tile.
  if (reduced) MakeCaches(target);

  // `w` and `h` belong to the turned page, but `rows` and `columns` to the unturned grid, as the
  // records' positions do.
  const std::int32_t w = Width(target), h = Height(target), rows = grid.v, columns = grid.h;
  for (ChunkImageRecod& record : records) {
    tile.bounds = record.tileRect;
    image.Read(tile, record.imageOffset, record.imageLength);
    // By 0 degrees the files are left alone, and the call only rebuilds the rectangles and, for
    // the reduced copy, the caches. Draw uses it that way.
    if (degrees) {
      CImageRotate::Rotate(degrees, reinterpret_cast<char*>(tile.bytes.data()), tile.rowBytes, kChunkSide, depth_);
      image.Write(tile, record.imageOffset);
    }
    if (mask) {
      alpha.bounds = record.tileRect;
      mask->Read(alpha, record.maskOffset, record.maskLength);
      if (degrees) {
        CImageRotate::Rotate(degrees, reinterpret_cast<char*>(alpha.bytes.data()), alpha.rowBytes, kChunkSide, 8);
        mask->Write(alpha, record.maskOffset);
      }
    }
    const std::int32_t r = record.position.v, c = record.position.h;
    std::int32_t left = 0, top = 0;
    // Places come from the total angle and the original position, so repeated turns add no error.
    // The padding at the right and bottom moves with the turn, hence the shifts. A page 300 wide
    // and 200 high has 3 x 2 tiles; turned by 90 it is 200 wide, so the tile of row 0 starts at
    // 128 + (200 - 256) = 72 and that of row 1 at -56, showing 0 to 72.
    switch (angle) {
      case 0: left = kChunkSide * c, top = kChunkSide * r; break;
      case 90: left = kChunkSide * (rows - 1 - r) + (w - kChunkSide * rows), top = kChunkSide * c; break;
      case 180:
        left = kChunkSide * (columns - 1 - c) + (w - kChunkSide * columns);
        top = kChunkSide * (rows - 1 - r) + (h - kChunkSide * rows);
        break;
      case 270: left = kChunkSide * r, top = kChunkSide * (columns - 1 - c) + (h - kChunkSide * columns); break;
      default: continue;
    }
    record.tileRect = Make(top, left, top + kChunkSide, left + kChunkSide);
    record.visibleRect = Sect(record.tileRect, target);
    if (reduced && cache_) {
      // The buffers still hold the turned pixels but carry the old place; TileToPort needs the new
      // one.
      tile.bounds = alpha.bounds = record.tileRect;
      TileToPort(tile, record.visibleRect, *cache_, record.visibleRect);
      if (mask && maskCache_) TileToPort(alpha, record.visibleRect, *maskCache_, record.visibleRect);
    }
  }
}

void CVirtualImage::Draw(const Rect& source, const Rect& destination, EM_DrawOption mode, bool /*explicitRotation*/,
                         std::int16_t /*rotation*/) {
  LGWorld* port = LGWorld::Current();
  if (!port) return;
  const platform::DrawState saved = port->state;
  struct Restore {
    LGWorld* port;
    const platform::DrawState& saved;
    // Puts the caller's drawing state back on every way out, including the early returns and a
    // throw.
    ~Restore() { port->state = saved; }
  } restore{port, saved};
  port->state.foreColor = platform::kBlack;
  port->state.backColor = platform::kWhite;
  port->state.penMode = platform::DrawMode::kCopy;

  if (!valid_) {
    // The pictures follow the turn of the reduced copy: 300 for 0 degrees, 301 for 90, up to 303
    // for 270.
    const auto picture = platform::Picture::Load(static_cast<std::int16_t>(kPlaceholderPicture + rotation_ / 90));
    if (picture) port->DrawPicture(*picture, destination);
    return;
  }
  // Each mode has the tiles it needs: the mask modes draw nothing of a page without one, oring nothing of a page
  // with one.
  const bool needsMask = mode == kDrawReducedMasked || mode == kDrawFullMask || mode == kDrawFullMasked;
  // The range test relies on kDrawReduced being the lowest drawing mode and kDrawReducedOr the
  // highest.
  if (mode < kDrawReduced || mode > kDrawReducedOr || (needsMask && !hasMask_) ||
      (mode == kDrawReducedOr && hasMask_)) {
    return;
  }
  if (IsReducedMode(mode)) {
    Rect whole{}, small{};
    GetSrcRect(whole);
    GetSmallSrcRect(small);
    // The caller gives `source` in full-size coordinates for the reduced modes too, so it is
    // scaled to the reduced copy first.
    const Rect from = MapRect(source, whole, small);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The masked mode needs both pictures, the other reduced modes the image alone. If they are
      // lacking, the first pass rebuilds them through RotateBy and the second tries again; if
      // there is still none, the tiles are drawn from the files.
      if (cache_ && (mode != kDrawReducedMasked || maskCache_)) {
        // Set before mixing, because the ored transfer takes the port's fore colour as its ink.
        port->state.foreColor = foreColor_;
        port->state.backColor = backColor_;
        if (mode == kDrawReducedMasked) {
          MixInto(*port, *cache_, maskCache_.get(), from, destination);
        } else if (mode == kDrawReducedOr) {
          MixInto(*port, *cache_, nullptr, from, destination);
        } else {
          port->CopyFrom(*cache_, from, destination);
        }
        return;
      }
      if (attempt == 0) RotateBy(0, true);
    }
  }
  DrawTiles(source, destination, mode);
}

// Tile by tile from the files, when no picture of the reduced copy can be had, and for the full-size modes.
void CVirtualImage::DrawTiles(const Rect& source, const Rect& destination, EM_DrawOption mode) {
  const bool reducedMode = IsReducedMode(mode);
  const bool withImage = mode != kDrawFullMask;
  const bool withMask = mode == kDrawReducedMasked || mode == kDrawFullMask || mode == kDrawFullMasked;
  Rect whole{}, set{};
  GetSrcRect(whole);
  if (reducedMode) {
    GetSmallSrcRect(set);
  } else {
    GetSrcRect(set, fullRotation_);
  }
  // In the full-size modes `source` is already in the coordinates of the turned page and is used
  // as it stands.
  const Rect from = reducedMode ? MapRect(source, whole, set) : source;
  const std::vector<ChunkImageRecod>& records = reducedMode ? smallChunks_ : chunks_;
  std::optional<TileFile> image, mask;
  if (withImage) image.emplace(reducedMode ? smallImageFile_ : imageFile_, platform::OpenMode::kRead);
  if (withMask) mask.emplace(reducedMode ? smallMaskFile_ : maskFile_, platform::OpenMode::kRead);
  TileBuffer& tile = *ThrowIfNull(GetChunkGWorld(depth_));
  TileBuffer& alpha = *ThrowIfNull(sChunkGWorldAlpha.get());
  // One tile-sized port for the image and one for the mask, used again for each tile. Their origin
  // is moved to the tile, so `part` addresses them in page coordinates.
  auto piece = platform::Port::NewOffscreen(kChunkBounds);
  auto maskPiece = platform::Port::NewOffscreen(kChunkBounds);
  ThrowIfNull(piece.get());
  ThrowIfNull(maskPiece.get());
  LGWorld& port = *LGWorld::Current();
  port.state.foreColor = foreColor_;
  port.state.backColor = backColor_;
  for (const ChunkImageRecod& record : records) {
    const Rect part = Sect(record.visibleRect, from);
    // Tiles outside the wanted part are skipped before their files are touched.
    if (Empty(part)) continue;
    if (image) {
      tile.bounds = record.tileRect;
      image->Read(tile, record.imageOffset, record.imageLength);
      piece->SetOrigin({record.tileRect.top, record.tileRect.left});
      // Copied at its own size; the scaling to the destination happens in the transfer below.
      TileToPort(tile, record.tileRect, *piece, record.tileRect);
    }
    if (mask) {
      alpha.bounds = record.tileRect;
      mask->Read(alpha, record.maskOffset, record.maskLength);
      maskPiece->SetOrigin({record.tileRect.top, record.tileRect.left});
      TileToPort(alpha, record.tileRect, *maskPiece, record.tileRect);
    }
    // Each tile's share is mapped against the whole of `from`, so neighbours stay flush. With 256
    // shown in 100, the edge at 128 falls on 50 for both tiles.
    const Rect into = MapRect(part, from, destination);
    switch (mode) {
      case kDrawReducedMasked:
      case kDrawFullMasked: MixInto(port, *piece, maskPiece.get(), part, into); break;
      case kDrawFullMask: port.CopyFrom(*maskPiece, part, into); break;
      case kDrawReducedOr: MixInto(port, *piece, nullptr, part, into); break;
      default: port.CopyFrom(*piece, part, into); break;
    }
  }
}

}  // namespace pages
