// Opens the input as a resource file, and reads each of its resources in every way that there is.
#include <zlib.h>

#include <cstdlib>

#include "platform/core/api/files.h"
#include "platform/core/api/layouts.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using namespace platform;

// Otherwise hardly any input would get past the checksum.
Bytes WithRightChecksum(ByteSpan input) {
  // The last four bytes give way to the checksum, so the length is kept: 10 bytes become 6 of body
  // and 4 of CRC. Anything shorter than 4 has an empty body and grows to 4 bytes.
  const ByteSpan body = input.first(input.size() < 4 ? 0 : input.size() - 4);
  return ByteWriter().Put(body).U32(static_cast<std::uint32_t>(crc32_z(0, body.data(), body.size()))).Take();
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)ResourceMap::Parse({data, size});
  // The raw input was parsed above for its own sake, since this repair hides wrong checksums from
  // the parser.
  const Bytes input = WithRightChecksum({data, size});
  const Result<ResourceMap> map = ResourceMap::Parse(input);
  if (!map) return 0;
  // An accepted map must serialize to the very bytes it was parsed from.
  Require(map->Serialize() == input);

  const std::string path = test::Home() / "input.rsrc";
  Require(File::Open(path, OpenMode::kTruncate)->Write(input) == kNoErr);
  const Result<ResFileRef> file = OpenResFile(path, ::test::kFileMostBytes);
  Require(file.error == kNoErr);
  for (const Resource& resource : map->resources) {
    // Only this lookup must succeed; the typed readers below get the same id whatever the
    // resource's type, so they may fail.
    Require(GetResource(resource.type, resource.id).error == kNoErr);
    (void)GetIndString(resource.id, 2);
    (void)GetDialogLayout(resource.id);
    (void)GetAlertLayout(resource.id);
    (void)GetItemList(resource.id);
    (void)GetControlLayout(resource.id);
    (void)GetMenuLayout(resource.id);
    (void)GetMenuBar(resource.id);
  }
  CloseResFile(*file);
  return 0;
}
