// Loading an XML document of about 1 MB into the base library's tree, against libxml2 building its own tree from the
// same bytes (a yardstick only). Loading, appending to a string and walking children must grow linearly.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"

namespace {

// A settings document as the network programs keep them: many small elements with attributes and short texts.
std::string Document(std::size_t bytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Settings version=\"3\">";
  for (int i = 0; text.size() < bytes; ++i) {
    text += "<Device id=\"" + std::to_string(i) + "\" model=\"Sim Network\" address=\"192.168.0." +
            std::to_string(i % 250) + "\"><Name>Scanner \xE6\x97\xA5\xE6\x9C\xAC &amp; " + std::to_string(i) +
            "</Name><Port>9100</Port><Flags mode=\"a\"/></Device>";
  }
  return text + "</Settings>";
}

void Fill(COVMemoryStream& stream, const std::string& bytes) {
  stream.SetSize(static_cast<std::int32_t>(bytes.size()));
  stream.Open(OPEN_MODE_APPEND);
  stream.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
  stream.Close();
}

void LoadDocument(benchmark::State& state) {
  const std::string bytes = Document(static_cast<std::size_t>(state.range(0)));
  COVMemoryStream stream;
  Fill(stream, bytes);
  for (auto _ : state) {
    COVXmlDocument document;
    document.Load(stream);
    benchmark::DoNotOptimize(document.GetRootElement());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetComplexityN(state.range(0));
}

void LibXml2Tree(benchmark::State& state) {
  const std::string bytes = Document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.xml", nullptr, 0);
    benchmark::DoNotOptimize(document);
    xmlFreeDoc(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetComplexityN(state.range(0));
}

void AppendToString(benchmark::State& state) {
  for (auto _ : state) {
    COVString text;
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "0123456789abcdef";
    benchmark::DoNotOptimize(text.GetLength());
  }
  state.SetComplexityN(state.range(0));
}

void WalkChildren(benchmark::State& state) {
  COVXmlDocument document;
  COVXmlElement* const root = document.CreateElement("Root");
  document.AppendChild(root);
  for (std::int64_t i = 0; i < state.range(0); ++i) root->AppendChild(document.CreateElement("Child"));
  for (auto _ : state) {
    std::int64_t seen = 0;
    for (COVXmlNodeIterator it = root->GetChildNodes()->Iterator(); !it.IsDone(); it.Next())
      seen += it.Current() != nullptr;
    benchmark::DoNotOptimize(seen);
  }
  state.SetComplexityN(state.range(0));
}

// Many source children of one name merged into a single element, each bringing a child of its own: the element's
// table of matches is made once for the whole merge, not once for each child that lands in it.
void MergeIntoOne(benchmark::State& state) {
  COVXmlDocument source;
  COVXmlElement* const root = source.CreateElement("Settings");
  source.AppendChild(root);
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    COVXmlElement* const device = source.CreateElement("Device");
    root->AppendChild(device);
    device->AppendChild(source.CreateElement(("Port" + std::to_string(i)).c_str()));
  }
  for (auto _ : state) {
    COVXmlDocument target;
    COVXmlElement* const settings = target.CreateElement("Settings");
    target.AppendChild(settings);
    settings->AppendChild(target.CreateElement("Device"));
    target.Marge(source, nullptr);
    benchmark::DoNotOptimize(settings->GetFirstElementByTagName("Device")->GetChildNodes()->GetCount());
  }
  state.SetComplexityN(state.range(0));
}

constexpr std::int64_t kMegabyte = 1 << 20;

}  // namespace

BENCHMARK(LoadDocument)
    ->RangeMultiplier(2)
    ->Range(kMegabyte / 4, kMegabyte * 2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(LibXml2Tree)
    ->RangeMultiplier(2)
    ->Range(kMegabyte / 4, kMegabyte * 2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(AppendToString)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(WalkChildren)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(MergeIntoOne)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
