// Decodes the input as a MIME text and encodes what came out again. Any failure must be a result code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/streamkit/mime/mime_utility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  COVMIMEUtil util;
  const int decoded = util.Decode(text.c_str());
  if (decoded != 0 && decoded != -101 && decoded != -17) std::abort();
  if (decoded != 0 && util.GetCount() != 0) std::abort();
  char* encoded = nullptr;
  int length = 0;
  if (util.Encode(&encoded, &length) != 0) std::abort();
  // Ids are written unchecked, so a quote in one may spoil the text: still only a code.
  COVMIMEUtil again;
  const int redecoded = again.Decode(encoded);
  if (redecoded != 0 && redecoded != -101) std::abort();
  util.DeleteBuffer(&encoded);
  return 0;
}
