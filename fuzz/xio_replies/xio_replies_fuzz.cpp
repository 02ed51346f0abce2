// Any bytes, read as a printer's "cd" reply, as its status reply and as an invitation kind: a result or nothing, and a
// result of the size the decoder promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/xio/api/replies.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace printer::xio;
  const ByteSpan reply(data, size);
  IsD4DataCorrect(reply);
  D4DataVersion(reply);
  if (const auto serial = SerialFromD4Data(reply)) Require(serial->size() == 10);
  if (const auto usbId = UsbIdFromD4Data(reply)) Require(usbId->size() == 18);
  if (const auto count = ReplacedCartridgeNumber(reply)) Require(*count >= 0 && *count <= 510);
  if (const auto chunk = ExtensionDataFromD4Reply(reply)) Require(chunk->size() == 128);
  std::uint8_t low = 0, high = 0;
  ExtensionCdDataSize(reply, &low, &high);

  if (const auto body = StatusBody(reply)) Require(body->data() + body->size() <= data + size);
  for (const std::uint8_t type : {kStatusCodeRecord, kSerialRecord, kSerial40Record}) {
    if (const auto text = StringFromStatusReply(reply, type)) Require(text->size() <= 255);
  }
  const int code = STCodeFromPrinterStatus(reply);
  Require(code >= 0 && code <= 255);

  const std::string text(reply.begin(), reply.end());
  ConvertDeviceID(text);
  IsDriverLogSupportInvitationKind(text);
  CanGetSerialOrUsbId(platform::PropertyList(text));
  return 0;
}
