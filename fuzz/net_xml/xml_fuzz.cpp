// Loads the input as an XML document, read in chunks of a size that the first byte chooses. What loads must save as
// text that loads again, and saving must then settle: a second round gives the same bytes. (The first round may still
// change them: a line break that a reference put into an attribute is written as it is, and read back as a space.)
#include <algorithm>
#include <cstdlib>
#include <string>

#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"

namespace {

// Gives at most `cap` bytes a read.
class Trickle : public COVMemoryStream {
 public:
  explicit Trickle(std::int32_t cap) : cap_(cap) {}
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override {
    return COVMemoryStream::Read(buffer, std::min(size, cap_));
  }

 private:
  std::int32_t cap_;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Load(COVXmlDocument& document, const std::uint8_t* data, std::size_t size, std::int32_t cap) {
  Trickle in(cap);
  in.Open(OPEN_MODE_WRITE);
  in.Write(data, static_cast<std::int32_t>(size));
  in.Close();
  try {
    document.Load(in);
    return true;
  } catch (EOVException* error) {
    error->Destroy();
    return false;
  }
}

std::string Saved(const COVXmlDocument& document) {
  COVMemoryStream out;
  document.Save(out);
  std::string bytes(static_cast<std::size_t>(out.GetDataLength()), '\0');
  out.Open(OPEN_MODE_READ);
  if (!bytes.empty()) out.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  constexpr std::int32_t kCaps[] = {1, 2, 3, 5, 12, 4093, 8192, INT32_MAX};
  const std::int32_t cap = kCaps[data[0] % std::size(kCaps)];
  COVXmlDocument document;
  if (!Load(document, data + 1, size - 1, cap)) return 0;

  document.SetEncoding("UTF-8");
  std::string saved = Saved(document);
  for (int round = 0; round < 2; ++round) {
    COVXmlDocument again;
    Require(Load(again, reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size(), cap));
    const std::string resaved = Saved(again);
    if (round == 1) Require(resaved == saved);
    saved = resaved;
  }
  return 0;
}
