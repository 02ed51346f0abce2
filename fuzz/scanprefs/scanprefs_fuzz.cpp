// Any bytes, read by the settings utility as a command-line argument, a product-id query, a network identifier file
// an item of the open-application event or an older driver's reply, give an answer within bounds. The first byte
// chooses the reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/device_control_old.h"
#include "apps/scanprefs/records.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void InstallRecords() {
  static bool done = false;
  if (done) return;
  done = true;
  SettingUtlParam record{};
  record.dsId.Assign("Sim Nexthop IS");
  record.modelName[0].Assign("Sim Nexthop IS");
  record.productName[0].Assign("Sim Nexthop IS");
  record.productId = 0x0105;
  g_utlParamStorage = {record};
  g_pUtlParam = g_utlParamStorage.data();
  g_nParamCount = 1;
}

void Argument(std::string_view text) {
  for (const char* option : {"-OVPC:", "-T:", "-S", ",IP:", ",MAC:"}) {
    for (const std::size_t size : {1u, 8u, 256u}) {
      std::string value;
      eCmdlineResult result = kCmdFailed;
      const auto behind = GetOptionData(text, option, size, &value, &result);
      if (!behind) continue;
      Require(*behind <= text.size());
      Require(value.size() < size);
      Require(result == kCmdFailed || result == kCmdDone || result == kCmdNoScanner);
    }
  }
  Require(ASCIIToHex(text, 4) <= 0xFFFF);
  platform::PascalString<64> address;
  address.Assign(text);
  DeleteScopeID(address.data(), sizeof address.bytes);
  Require(address.size() <= 64 && address.View().find('%') == std::string_view::npos);
}

void Query(std::string_view text) {
  const QueryAnswer answer = AnswerQuery(text);
  Require(answer.status <= 2);
  Require(answer.status == 0 ? answer.modelName == "Sim Nexthop IS" : answer.modelName.empty());
  Require(text.size() <= 16 || answer.status == 1);
}

void NetworkIdentifiers(std::span<const std::uint8_t> bytes) {
  std::vector<CFileIoIDNetwork::Record> records;
  if (!CFileIoIDNetwork::Parse(bytes, &records)) return;
  Require(4 + records.size() * CFileIoIDNetwork::kRecordBytes <= bytes.size());
  for (const auto& record : records) {
    Require(record.networkName.back() == '\0' && record.displayName.back() == '\0');
  }
}

void OpenApplicationItem(std::span<const std::uint8_t> bytes) {
  const auto item = ParseAppaItem(bytes);
  if (!item) return;
  Require(bytes.size() == 16 && item->dsId.size() <= 7 && item->view.size() <= 7);
}

// The older drivers' replies: a connect reply's payload, and an ESC f reply over a pipe or inside an NT payload.
void OlderReplies(std::span<const std::uint8_t> bytes) {
  const ConnectVerdict verdict = ParseConnectReply(bytes, [](const std::string& dotted) { return dotted; });
  // A dotted address and its name (here the address again), or a text from within the reply.
  Require(verdict.hostText.size() <= std::max<std::size_t>(31, bytes.size()));
  for (const std::size_t offset : {0u, 4u}) {
    const StatusReply reply = ParseStatusReply(bytes, offset);
    Require(reply.name.size() <= 16 && reply.name.find(' ') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  InstallRecords();
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 5) {
    case 0: Argument(text); break;
    case 1: Query(text); break;
    case 2: NetworkIdentifiers(rest); break;
    case 3: OpenApplicationItem(rest); break;
    case 4: OlderReplies(rest); break;
  }
  return 0;
}
