// The module engine's costs: a 1 MB definition package against parsing the same documents as XML text, a dispatch
// on an empty queue, how soon a post wakes a waiting dispatch, script rounds, and a runaway script's end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/script_compiler.h"
#include "netsetup/engine/api/cm_api.h"

// The bench registers no modules.
void COVCMApi::InitializeModuleLibraries(COVCMApi&) {}

namespace {

// Protocol documents as the definitions hold them: many small elements with attributes.
std::string ProtocolText(int packets) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><OVPC version=\"1\">";
  for (int p = 0; p < packets; ++p) {
    // The command is "0x" followed by decimal digits: packet 0 gets 0x1000 and packet 10 gets
    // 0x1010, so no two packets share a name or a command.
    text += "<Packet name=\"P" + std::to_string(p) + "\" command=\"0x" + std::to_string(1000 + p) + "\">";
    for (int f = 0; f < 8; ++f) {
      text += "<Field name=\"F" + std::to_string(f) + "\" type=\"uint32\" offset=\"" + std::to_string(f * 4) +
              "\" path=\"Device.Settings.Value" + std::to_string(f) + "\"/>";
    }
    text += "</Packet>";
  }
  return text + "</OVPC>";
}

// Leaves the stream closed, because the callers hand it straight to a Load or Compile that reads
// it. The size is narrowed to 32 bits, so it must stay below 2 GB.
void Fill(COVMemoryStream& stream, const void* bytes, std::size_t size) {
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(static_cast<const std::uint8_t*>(bytes), static_cast<std::int32_t>(size));
  stream.Close();
}

std::vector<std::uint8_t> Contents(COVMemoryStream& stream) {
  // The length is taken first so that the vector already has room for the whole read. The result
  // is a copy that outlives the stream.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.GetDataLength()));
  stream.Open(OPEN_MODE_READ);
  stream.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

// About `bytes` of package, and the same documents as text.
struct Definitions {
  std::vector<std::uint8_t> package;
  std::string text;
};

const Definitions& MakeDefinitions() {
  // Built on the first call and kept for the process, so both load benchmarks measure the same
  // documents. They call this before their timed loops, which keeps the building out of the
  // figures.
  static const Definitions definitions = [] {
    Definitions made;
    COVDefineLoader loader;
    int packets = 1000;
    for (;;) {
      made.text = ProtocolText(packets);
      COVMemoryStream in;
      Fill(in, made.text.data(), made.text.size());
      COVXmlDocument* document = loader.GetDocument("OVPC", true);
      // The loader outlives one pass of the loop, so whatever an earlier, smaller attempt loaded
      // is dropped before the new text goes in.
      document->Clear();
      document->Load(in);
      COVMemoryStream out;
      loader.Save(out);
      made.package = Contents(out);
      // Text and package come from the same pass, so on leaving they hold the same packets, with
      // the package at 1,000,000 bytes or more.
      if (made.package.size() >= 1'000'000) break;
      packets = packets * 1'000'000 / static_cast<int>(made.package.size()) + 10;
    }
    return made;
  }();
  return definitions;
}

void LoadPackage(benchmark::State& state) {
  const Definitions& definitions = MakeDefinitions();
  for (auto _ : state) {
    // A new loader for each iteration, so that every load starts from nothing. Its construction
    // and destruction are therefore part of the time.
    COVDefineLoader loader;
    loader.Load(definitions.package.data(), static_cast<std::int32_t>(definitions.package.size()));
    benchmark::DoNotOptimize(loader.GetDocument("OVPC", false));
  }
  // Counts package bytes, while LoadSameAsText counts text bytes. The two inputs differ in size,
  // so compare the times per iteration, not the bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * definitions.package.size()));
}
BENCHMARK(LoadPackage)->Unit(benchmark::kMillisecond);

void LoadSameAsText(benchmark::State& state) {
  const Definitions& definitions = MakeDefinitions();
  COVMemoryStream in;
  // Filled once, outside the loop: each iteration loads from this same stream, and copying the
  // text into it is not timed.
  Fill(in, definitions.text.data(), definitions.text.size());
  for (auto _ : state) {
    COVXmlDocument document;
    document.Load(in);
    benchmark::DoNotOptimize(document.GetRootElement());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * definitions.text.size()));
}
BENCHMARK(LoadSameAsText)->Unit(benchmark::kMillisecond);

void DispatchEmpty(benchmark::State& state) {
  COVCMApi api;
  for (auto _ : state) benchmark::DoNotOptimize(api.DispatchCallback(0));
}
BENCHMARK(DispatchEmpty);

// From the post on another thread to the waiting dispatch's return.
void PostWakesDispatch(benchmark::State& state) {
  COVCMApi api;
  for (auto _ : state) {
    std::chrono::steady_clock::time_point posted;
    std::thread poster([&] {
      // Gives this thread time to be waiting in DispatchCallback before the post. The sleep is not
      // measured, since the clock is read after it.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      posted = std::chrono::steady_clock::now();
      api.PostCallbackUser(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    });
    api.DispatchCallback(1000);
    // Read before the join, so that the end of the poster thread does not count. The join must
    // still come before `posted` is used: it orders the other thread's write before this read.
    const auto woke = std::chrono::steady_clock::now();
    poster.join();
    state.SetIterationTime(std::chrono::duration<double>(woke - posted).count());
  }
}
// The count is fixed because only the short wake-up is reported as time, while each iteration also
// spends a thread start and the sleep.
BENCHMARK(PostWakesDispatch)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

COVScriptCollection& Scripts() {
  static COVScriptCollection scripts;
  // The static flag makes the compilation run once, on the first call. Both script benchmarks then
  // share the collection.
  static const bool compiled = [] {
    // A round mixes integer arithmetic with a string call. `runaway` has no way out of its loop,
    // so a call to it can end only when the engine stops it.
    const std::string source =
        "int rounds(int n) { int i; int sum; string s; for (i = 0; i < n; i++) { sum = sum + i % 7; "
        "s = Mid(\"abcdef\", 1, 2); } return sum; }\n"
        "void runaway() { int i; for (;;) { i = i + 1; } }\n";
    COVMemoryStream text;
    Fill(text, source.data(), source.size());
    COVScriptCompiler().Compile("bench.ovs", text, scripts);
    return true;
  }();
  (void)compiled;
  return scripts;
}

void ScriptRounds(benchmark::State& state) {
  COVScriptCollection& scripts = Scripts();
  for (auto _ : state) {
    // New parameters for each run, because they carry the argument in and the return value out.
    COVScriptParams params;
    params.Add()->Set(static_cast<std::int32_t>(state.range(0)));
    scripts.GetAt("rounds")->ExecScript(params, scripts, nullptr, nullptr);
    benchmark::DoNotOptimize(params.GetReturn());
  }
  state.SetComplexityN(state.range(0));
}
// Runs 1000, 10000 and 100000 rounds and fits the times to a straight line, so a cost per round
// that grows with the count shows up as a poor fit.
BENCHMARK(ScriptRounds)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void RunawayMeetsItsLimit(benchmark::State& state) {
  COVScriptCollection& scripts = Scripts();
  for (auto _ : state) {
    COVScriptParams params;
    try {
      scripts.GetAt("runaway")->ExecScript(params, scripts, nullptr, nullptr);
    } catch (EOVScriptException* error) {
      // The exception is thrown as a pointer, so the handler has to release it. Catching it here
      // also lets the next iteration run.
      error->Destroy();
    }
  }
}
BENCHMARK(RunawayMeetsItsLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
