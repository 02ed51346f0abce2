// A direct request of many records on its way to the wire: the request document read into the handle's access
// records, the records read back one by one into the SNMP request, and the request encoded. The network plays no
// part. `Records` times one request of 1,000 to 64,000 records; `GrowthWithRecords` reports the time per record of
// the largest over that of the smallest, measured in one run: near 1 means linear growth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/packets/api/kvg.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/reply/reply_document.h"
#include "net/streamkit/send/direct_request.h"
#include "net/streamkit/stream/stream_api.h"
#include "net/streamkit/stream/virtual_handle.h"

namespace {

using Clock = std::chrono::steady_clock;

// A set request with one record per object, each holding a text value.
std::string Document(int records) {
  std::string text = "<SetData><DataInfo><Data>";
  for (int i = 0; i < records; ++i) {
    text += "<Group id=\"access=MIB;oid=1.3.6.1.4.1.32473.9." + std::to_string(i) +
            ".0;type=OCTETSTRING;rtype=SetRequest;\">value " + std::to_string(i) + "</Group>";
  }
  return text + "</Data></DataInfo></SetData>";
}

struct Library {
  Library() {
    if (!net::AcquirePacketLibrary()) throw std::runtime_error("the packet library did not start");
    functions.SetDocument();
  }
  ~Library() { net::ReleasePacketLibrary(); }
  COVFunction functions;
};

Library& Get() {
  static Library library;
  return library;
}

// One request from its document to its bytes; the number of bytes.
std::size_t SendOnce(const std::string& document) {
  COVVirtualHandleSetting record{nullptr, 1, COVVirtualHandleSettingData()};
  std::string packetName;
  net::ReadRequest read = Get().functions.GetFunction(document.c_str(), 1, 1, packetName);
  if (!read.accesses) throw std::runtime_error("the document was refused");
  record.GetInternalData()->SetAccessList(read.accesses.release());
  kvg::IKVPacket* made = nullptr;
  if (kvg::Failed(kvg::CreatePacket("SNMPv1.Default", made)) || !made) throw std::runtime_error("no packet");
  const std::unique_ptr<kvg::IKVPacket> packet(made);
  if (net::FillDirectRequest(record, *packet) != 0) throw std::runtime_error("the records were refused");
  std::string bytes;
  if (kvg::Failed(packet->ToBinary(bytes))) throw std::runtime_error("the request did not encode");
  return bytes.size();
}

void Records(benchmark::State& state) {
  const std::string document = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SendOnce(document));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Records)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// The best of several runs, in seconds.
double Best(const std::string& document, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(SendOnce(document));
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// 1,000 records against 64,000: the time per record of the large request over that of the small one.
void GrowthWithRecords(benchmark::State& state) {
  constexpr int kSmall = 1000, kLarge = 64000;
  double ratio = 0, small = 0, large = 0;
  for (auto _ : state) {
    const std::string smallDocument = Document(kSmall), largeDocument = Document(kLarge);
    small = Best(smallDocument, 20) / kSmall;
    large = Best(largeDocument, 3) / kLarge;
    ratio = large / small;
  }
  state.counters["small_us_per_record"] = small * 1e6;
  state.counters["large_us_per_record"] = large * 1e6;
  state.counters["ratio"] = ratio;
}
BENCHMARK(GrowthWithRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reply to a get request of that many records, each object answered with a short text, and the plan that the
// request left: the reply document is built once per record from the reply's bindings.
struct Answered {
  std::unique_ptr<kvg::IKVPacket> reply;
  net::ReplyPlan plan;
};

Answered Answer(int records) {
  Answered answered;
  answered.plan.templates = Get().functions.SharedTemplates();
  kvg::IKVPacket* made = nullptr;
  if (kvg::Failed(kvg::CreatePacket("SNMPv1.Default", made)) || !made) throw std::runtime_error("no packet");
  answered.reply.reset(made);
  answered.reply->SetField("PDU Type", std::int64_t{2});
  answered.plan.commandType = kCommandGetData;
  answered.plan.directOid = true;
  for (int i = 0; i < records; ++i) {
    const std::string oid = "1.3.6.1.4.1.32473.9." + std::to_string(i) + ".0";
    answered.reply->AddField(oid, kvg::KV_FIELD_TYPE_OCTET_STRING, "");
    answered.reply->SetField(oid, "value " + std::to_string(i));
    answered.plan.accesses.push_back({"MIB", oid, "OCTETSTRING", "GetRequest", ""});
  }
  return answered;
}

std::size_t ReplyOnce(const Answered& answered) {
  const auto text = COVInputStream::MakeXMLFromPacket(answered.plan, *answered.reply);
  if (!text) throw std::runtime_error("no reply document");
  return text->size();
}

double BestReply(const Answered& answered, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ReplyOnce(answered));
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The reply document of 1,000 records against that of 64,000: the time per record of the large over the small.
void ReplyGrowthWithRecords(benchmark::State& state) {
  constexpr int kSmall = 1000, kLarge = 64000;
  double ratio = 0, small = 0, large = 0;
  for (auto _ : state) {
    const Answered smallReply = Answer(kSmall), largeReply = Answer(kLarge);
    small = BestReply(smallReply, 20) / kSmall;
    large = BestReply(largeReply, 3) / kLarge;
    ratio = large / small;
  }
  state.counters["small_us_per_record"] = small * 1e6;
  state.counters["large_us_per_record"] = large * 1e6;
  state.counters["ratio"] = ratio;
}
BENCHMARK(ReplyGrowthWithRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
