// Reads the input as a property list; what is read must come back the same from the XML that it is written as.
#include <cstdlib>

#include "platform/core/api/property_list.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::PropertyList;
  const platform::Result<PropertyList> list = PropertyList::Parse({data, size});
  if (!list) return 0;
  const std::string xml = list->ToXml();
  const platform::Result<PropertyList> again = PropertyList::Parse(platform::AsBytes(xml));
  // Compared as text, since a NaN is equal to nothing, itself included.
  Require(again && again->ToXml() == xml);
  return 0;
}
