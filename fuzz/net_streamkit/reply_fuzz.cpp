// Builds reply documents from the input read as a device's reply: its first byte chooses the request that the reply
// answers (table or direct, plain or MIME, get or get-next) and the protocol, the rest is the datagram. Whatever
// the device sent, a document or nothing comes back, never a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/net_streamkit/function_table.h"
#include "net/packets/api/kvg.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/function/request_data.h"
#include "net/streamkit/reply/reply_document.h"
#include "net/streamkit/stream/stream_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  COVFunction& table = fuzz::LoadedFunctionTable();
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string datagram =
      std::string(choice & 0x01 ? "OLVEX" : "\x30") + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  kvg::IKVPacket* decoded = nullptr;
  if (kvg::CreatePacketFromBinary(datagram, decoded, kvg::KV_PRIVACY_MODE_NONE, nullptr) != kvg::KVERR_SUCCESS) {
    return 0;
  }
  const std::unique_ptr<kvg::IKVPacket> reply(decoded);

  net::ReplyPlan plan;
  plan.templates = table.SharedTemplates();
  plan.commandType = choice & 0x02 ? kCommandSetData : kCommandGetData;
  plan.directOid = (choice & 0x04) != 0;
  plan.mimeReturn = (choice & 0x08) != 0;
  const std::string rtype = choice & 0x10 ? "GetNextRequest" : "GetRequest";
  plan.accesses = {{"MIB", "1.3.6.1.2.1.25.3.2.1.3", "OCTETSTRING", rtype, ""},
                   {"MIB", "TqGetStatus", "OCTETSTRING", rtype, ""},
                   {"MIB", "", "INTEGER", rtype, ""}};
  plan.items = {{"GetData1", ""}, {"hrDeviceName", ""}, {"NICName", ""},    {"G", "Group"},     {"MACAddress", "G"},
                {"L", "List"},    {"S", "SUB"},         {"IPAddress", "S"}, {"x", "EXIT_LIST"}, {"y", "List2"}};
  const auto text = COVInputStream::MakeXMLFromPacket(plan, *reply);
  if (text && text->find("Response>") == std::string::npos) std::abort();
  return 0;
}
