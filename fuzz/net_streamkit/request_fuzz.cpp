// Reads the input as a client's request document and, when it is a direct SNMP request, builds and encodes the
// packet it becomes. Whatever it holds, the result is a function text and a packet or a refusal, never a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/net_streamkit/function_table.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/send/direct_request.h"
#include "net/streamkit/stream/stream_api.h"
#include "net/streamkit/stream/virtual_handle.h"

namespace {

// The SNMP request of the access records, encoded: the client's OIDs, types and values reach the encoder here.
void Encode(std::unique_ptr<AccessList> accesses) {
  COVVirtualHandleSetting record(nullptr, 1, COVVirtualHandleSettingData());
  record.GetInternalData()->SetAccessList(accesses.release());
  kvg::IKVPacket* made = nullptr;
  if (kvg::CreatePacket("SNMPv1.Default", made) != kvg::KVERR_SUCCESS) std::abort();
  const std::unique_ptr<kvg::IKVPacket> packet(made);
  if (net::FillDirectRequest(record, *packet) != 0) return;
  std::string bytes;
  packet->ToBinary(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  COVFunction& table = fuzz::LoadedFunctionTable();
  const std::string document(reinterpret_cast<const char*>(data), size);
  for (const std::uint8_t versions : {net::kIpVersion4, net::kIpVersion6}) {
    std::string packet;
    net::ReadRequest read = table.GetFunction(document.c_str(), 1, versions, packet);
    const bool failed = read.function.find("ERROR") != std::string::npos;
    // A request that was read hands over its lists; a refused one leaves none behind but an empty shell.
    if (!failed && read.function != net::kUnknownFunction && !read.requests) std::abort();
    if (read.function.starts_with(net::kSnmpFunction) && read.accesses) Encode(std::move(read.accesses));
  }
  return 0;
}
