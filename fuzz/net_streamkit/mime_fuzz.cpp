// Decodes the input as a MIME text and encodes what came out again. Any failure must be a result code, and what
// was read must come back whole from the text written for it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/streamkit/mime/mime_utility.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

Items Read(COVMIMEUtil& util) {
  Items items;
  for (int index = 1; index <= util.GetCount(); ++index) {
    const char* id = util.GetIDName(index);
    if (!id) std::abort();
    items.emplace_back(id, "");
  }
  // Ids may repeat, and lookups take the first: take the items from the front, then put them back in order.
  for (auto& [id, data] : items) {
    char* bytes = nullptr;
    int length = 0;
    if (util.GetData(id.c_str(), &bytes, &length) != 0) std::abort();
    data.assign(bytes, static_cast<std::size_t>(length));
    util.DeleteBuffer(&bytes);
    if (util.Delete(id.c_str()) != 0) std::abort();
  }
  for (const auto& [id, data] : items) {
    if (util.Add(id.c_str(), data.data(), static_cast<int>(data.size())) != 0) std::abort();
  }
  return items;
}

// Ids are written unchecked: one that a header line cannot carry unchanged is not expected back.
bool Writable(std::string_view id) {
  const auto blank = [](unsigned char c) { return c <= 0x20 || c == 0x7F; };
  if (id.empty()) return true;
  if (blank(id.front()) || blank(id.back()) || id.back() == ';') return false;
  return id.find_first_of("\r\n\":") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  COVMIMEUtil util;
  const int decoded = util.Decode(text.c_str());
  if (decoded != 0 && decoded != -101 && decoded != -17) std::abort();
  if (decoded != 0 && util.GetCount() != 0) std::abort();
  const Items items = Read(util);
  char* encoded = nullptr;
  int length = 0;
  if (util.Encode(&encoded, &length) != 0) std::abort();
  if (length < 1 || encoded[length - 1] != '\0') std::abort();
  COVMIMEUtil again;
  const int redecoded = again.Decode(encoded);
  util.DeleteBuffer(&encoded);
  bool writable = true;
  for (const auto& item : items) writable = writable && Writable(item.first);
  if (writable) {
    if (redecoded != 0 || Read(again) != items) std::abort();
  } else if (redecoded != 0 && redecoded != -101) {
    std::abort();
  }
  return 0;
}
