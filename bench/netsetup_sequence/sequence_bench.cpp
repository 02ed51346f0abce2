// Building the engine from a sequence definition (CreateBaseSequence, then ResetSequence) against loading the same
// plain document into the base library's tree, which building includes. The document has the shape and size of the
// largest definition the wizard ships: a base sequence of 80 screens and four setup sequences of 20, each screen with
// a few events, conditions and procedures. "ratio" is (create + reset) / load, measured within one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "netsetup/framework/sequence/api/es_sequence.h"

namespace {

// `next` and `back` are screen ids written into the transitions. The screen does not check that
// they exist, so the caller must pass ids that it also generates.
std::string Screen(int id, int next, int back) {
  const std::string n = std::to_string(id);
  // The remainder keeps the step within the five steps, 0 to 4, that Definition declares: screen
  // 1003 belongs to step 3.
  std::string text = "<ScreenInfo id=\"" + n + "\" name=\"Screen" + n + "\" relatedStepID=\"" + std::to_string(id % 5) +
                     "\"><OnEnterScreenProc name=\"OnEnterPreNetworkSend\"/>" +
                     "<OnLeaveScreenProc name=\"OnLeaveSettingSend\"/><ScreenEventList>";
  // The fullest of the three events: an AND of two conditions, one of them negated, and two
  // transitions to the same screen. Only the first transition carries a condition and procedures,
  // so both the long and the short form are parsed.
  text +=
      "<ScreenEvent id=\"0\" name=\"Next\"><ActiveEventCondition judgmentType=\"AND\">"
      "<ConditionJudgmentProc name=\"IsAcceptEULA\"/><ConditionJudgmentProc name=\"IsRetry\" notFlag=\"true\"/>"
      "</ActiveEventCondition><ScreenTransitionInfoList>"
      "<ScreenTransitionInfo name=\"Wired\" nextScreenID=\"" +
      std::to_string(next) +
      "\">"
      "<ScreenTransitionCondition judgmentType=\"OR\"><ConditionJudgmentProc name=\"IsWiredLANConnected\"/>"
      "<ConditionJudgmentProc name=\"IsUSBSequence\"/></ScreenTransitionCondition>"
      "<OnScreenTransitionProcList><OnScreenTransitionProc name=\"SetSendType\" param=\"OVEFW_SENDTYPE_NETWORK\"/>"
      "<OnScreenTransitionProc name=\"SetErrorType\" param=\"OVEFW_ERRORTYPE_NOERROR\"/>"
      "</OnScreenTransitionProcList></ScreenTransitionInfo>"
      "<ScreenTransitionInfo name=\"Other\" nextScreenID=\"" +
      std::to_string(next) +
      "\"/>"
      "</ScreenTransitionInfoList></ScreenEvent>";
  text +=
      "<ScreenEvent id=\"1\" name=\"Back\"><ScreenTransitionInfoList><ScreenTransitionInfo name=\"Back\" "
      "nextScreenID=\"" +
      std::to_string(back) + "\"/></ScreenTransitionInfoList></ScreenEvent>";
  // Every screen's Cancel leads to 1000, the start screen. For the setup sequences that id lies
  // outside their own range, in the base sequence.
  text +=
      "<ScreenEvent id=\"3\" name=\"Cancel\"><ActiveEventCondition><ConditionJudgmentProc "
      "name=\"AlwaysButtonDisable\"/></ActiveEventCondition><ScreenTransitionInfoList><ScreenTransitionInfo "
      "name=\"Quit\" nextScreenID=\"1000\"/></ScreenTransitionInfoList></ScreenEvent>";
  return text + "</ScreenEventList></ScreenInfo>";
}

std::string Sequence(int id, int first, int count) {
  std::string text = "<Sequence id=\"" + std::to_string(id) + "\">";
  // The screens form a ring. With first 1000 and count 80, screen 1000 has next 1001 and back
  // 1079, and screen 1079 has next 1000. Adding count before the remainder keeps the value from
  // being negative at i = 0: (0 + 80 - 1) % 80 is 79.
  for (int i = 0; i < count; ++i) text += Screen(first + i, first + (i + 1) % count, first + (i + count - 1) % count);
  return text + "</Sequence>";
}

std::string Definition() {
  // The sequence ids named here, 1 for the base and 2 to 5 for the setups, must match those passed
  // to Sequence below. The start screen must likewise be one of the base sequence's screens.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><SequenceDefinition xmlns=\"" +
      std::string(kESSequenceDefinitionNamespace) +
      "\"><StartScreen screenID=\"1000\"/><BaseSequence sequenceID=\"1\"/><SetupSequenceList>"
      "<SetupSequence deviceFamily=\"WiredLAN\" sequenceID=\"2\"/><SetupSequence deviceFamily=\"WirelessLAN\" "
      "sequenceID=\"3\"/><SetupSequence deviceFamily=\"MultipleLAN\" sequenceID=\"4\"/><SetupSequence "
      "deviceFamily=\"default\" sequenceID=\"5\"/></SetupSequenceList><StepInfoList>";
  for (int step = 0; step < 5; ++step) text += "<StepInfo id=\"" + std::to_string(step) + "\" name=\"Step\"/>";
  text += "</StepInfoList><SequenceList>" + Sequence(1, 1000, 80);
  // Gives each setup sequence its own thousand: sequence 2 has screens 3000 to 3019 and sequence 5
  // has 6000 to 6019. None of them meets the base's 1000 to 1079, so all 160 screen ids are
  // distinct.
  for (int setup = 2; setup <= 5; ++setup) text += Sequence(setup, setup * 1000 + 1000, 20);
  return text + "</SequenceList></SequenceDefinition>";
}

// Returns a new stream with its own fill of the bytes, closed and ready for a reader. The caller
// takes ownership; PlainLoad, for one, puts it in an Owner.
IOVStream* NewStream(const std::string& bytes) {
  auto* stream = new COVMemoryStream;
  stream->Open(OPEN_MODE_WRITE);
  stream->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
  stream->Close();
  return stream;
}

// Plays both roles that the engine needs, manager and procedure provider, with as little work as
// possible, so that the time measured is the engine's own.
class Host : public IESManagerIF, public IESProcProviderIF {
 public:
  explicit Host(std::string bytes) : bytes_(std::move(bytes)) {}
  COVString GetClassName() const override { return "BenchHost"; }
  IESManagerIF* GetPointer() override { return this; }
  void* GetVoidPointer() override { return this; }
  const IESManagerIF* GetConstPointer() const override { return this; }
  const void* GetConstVoidPointer() const override { return this; }
  // Ignores the map and gives every request the same definition in a new stream, whose ownership
  // goes to the engine.
  IOVStream* CreateSequenceInfoStream(const ESSequenceInfoMap*) override { return NewStream(bytes_); }

  // Every name resolves, whatever it is, and to the same function. The lambdas in these four
  // getters capture nothing, which is what lets them convert to plain function pointers.
  PESOnEnterScreenProc GetOnEnterScreenProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    return [](IESManagerIF&, int, int, int) { return ES_INVALID_ID; };
  }
  PESOnLeaveScreenProc GetOnLeaveScreenProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    return [](IESManagerIF&, int, int, int, bool) {};
  }
  PESOnScreenTransitionProc GetOnScreenTransitionProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    return [](IESManagerIF&, int, int, int, const COVString&) {};
  }
  PESConditionJudgmentProc GetConditionJudgmentProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    // Each condition procedure answers true whatever its name, so a negated condition is told
    // apart only by its flag in the definition.
    return [](const IESManagerIF&) { return true; };
  }

 private:
  std::string bytes_;
};

CESSequence& Engine(Host& host, CESSequence& sequence) {
  // The sequence is given bare pointers to the host. The callers declare the host before the
  // sequence, so it is destroyed after it.
  sequence.SetSequenceManager(&host);
  sequence.SetProcProvider(&host);
  return sequence;
}

void PlainLoad(benchmark::State& state) {
  const std::string bytes = Definition();
  for (auto _ : state) {
    // The stream is made inside the timed loop because the engine's build also has one made,
    // through CreateSequenceInfoStream. The cost of filling it thus falls on both sides of the
    // comparison.
    const net::Owner<IOVStream> stream(NewStream(bytes));
    COVXmlDocument document;
    document.Load(*stream);
    benchmark::DoNotOptimize(document.GetRootElement());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(PlainLoad)->Unit(benchmark::kMicrosecond);

void CreateBaseSequence(benchmark::State& state) {
  Host host(Definition());
  CESSequence sequence;
  Engine(host, sequence);
  for (auto _ : state) {
    if (sequence.CreateBaseSequence() != ES_RESULT_SUCCESS) state.SkipWithError("the definition did not load");
  }
}
BENCHMARK(CreateBaseSequence)->Unit(benchmark::kMicrosecond);

void ResetSequence(benchmark::State& state) {
  Host host(Definition());
  CESSequence sequence;
  Engine(host, sequence);
  // Resetting needs a base sequence, so one is created first, untimed. If that fails, the skip
  // comes before the loop and the loop then runs no iteration.
  if (sequence.CreateBaseSequence() != ES_RESULT_SUCCESS) state.SkipWithError("the definition did not load");
  for (auto _ : state) benchmark::DoNotOptimize(sequence.ResetSequence());
}
BENCHMARK(ResetSequence)->Unit(benchmark::kMicrosecond);

// Both ways, one after the other in each iteration, so that the ratio does not depend on the machine's load.
void BuildAgainstPlainLoad(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string bytes = Definition();
  Host host(bytes);
  CESSequence sequence;
  Engine(host, sequence);
  Clock::duration load{}, build{};
  for (auto _ : state) {
    // The benchmark's own time covers both halves together. These clock readings are what
    // separates them.
    const Clock::time_point start = Clock::now();
    {
      // The inner block destroys the document and the stream before `loaded` is read, so releasing
      // them counts towards the load and not the build.
      const net::Owner<IOVStream> stream(NewStream(bytes));
      COVXmlDocument document;
      document.Load(*stream);
      benchmark::DoNotOptimize(document.GetRootElement());
    }
    const Clock::time_point loaded = Clock::now();
    // The order matters: the reset works on what the creation built, and the short circuit leaves
    // it out when the creation failed.
    if (sequence.CreateBaseSequence() != ES_RESULT_SUCCESS || sequence.ResetSequence() != ES_RESULT_SUCCESS) {
      state.SkipWithError("the definition did not load");
    }
    load += loaded - start;
    build += Clock::now() - loaded;
  }
  // A ratio of the two sums, in which the tick unit cancels out: 3 ms of building against 2 ms of
  // loading gives 1.5. Long iterations weigh more than they would in a mean of ratios.
  state.counters["ratio"] = static_cast<double>(build.count()) / static_cast<double>(load.count());
}
BENCHMARK(BuildAgainstPlainLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
