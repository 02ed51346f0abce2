#include "net/base/api/xml_text.h"

#include <algorithm>

#include "net/base/api/memory_stream.h"

namespace net {

void ParseXml(std::string_view text, COVXmlDocument& document) {
  COVMemoryStream stream;
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  stream.Close();
  document.Load(stream);
}

std::string XmlText(const COVXmlDocument& document) {
  COVMemoryStream stream;
  document.Save(stream);
  const std::int32_t length = stream.GetDataLength();
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    stream.Open(OPEN_MODE_READ);
    const std::int32_t read = stream.Read(reinterpret_cast<std::uint8_t*>(text.data()), length);
    stream.Close();
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
  }
  return text;
}

}  // namespace net
