// Loads the input as a sequence definition document. Every procedure name is known, so that what parses is built
// whole; then every setup sequence it might name is connected and the screens are walked with the framework's
// events. Procedures whose name begins "Auto" ask for the event they came with, so that chains and cycles run too.
// Nothing may leave the engine's operations, and a walk always ends.
#include <cstdint>
#include <string_view>

#include "net/base/api/memory_stream.h"
#include "netsetup/framework/sequence/api/es_sequence.h"

namespace {

class Host : public IESManagerIF, public IESProcProviderIF {
 public:
  Host(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  COVString GetClassName() const override { return "FuzzHost"; }
  IESManagerIF* GetPointer() override { return this; }
  void* GetVoidPointer() override { return this; }
  const IESManagerIF* GetConstPointer() const override { return this; }
  const void* GetConstVoidPointer() const override { return this; }
  IOVStream* CreateSequenceInfoStream(const ESSequenceInfoMap*) override {
    auto* stream = new COVMemoryStream;
    stream->Open(OPEN_MODE_WRITE);
    stream->Write(data_, static_cast<std::int32_t>(size_));
    stream->Close();
    return stream;
  }

  PESOnEnterScreenProc GetOnEnterScreenProc(const char* name, IESManagerIF*, const ESSequenceInfoMap*) override {
    return IsAuto(name) ? &Repeat : &Stay;
  }
  PESOnLeaveScreenProc GetOnLeaveScreenProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    return [](IESManagerIF&, int, int, int, bool) {};
  }
  PESOnScreenTransitionProc GetOnScreenTransitionProc(const char*, IESManagerIF*, const ESSequenceInfoMap*) override {
    return [](IESManagerIF&, int, int, int, const COVString&) {};
  }
  PESConditionJudgmentProc GetConditionJudgmentProc(const char* name, IESManagerIF*,
                                                    const ESSequenceInfoMap*) override {
    return IsAuto(name) ? [](const IESManagerIF&) { return false; } : [](const IESManagerIF&) { return true; };
  }

 private:
  static bool IsAuto(const char* name) { return std::string_view(name ? name : "").starts_with("Auto"); }
  static int Repeat(IESManagerIF&, int, int, int event) { return event; }
  static int Stay(IESManagerIF&, int, int, int) { return ES_INVALID_ID; }

  const std::uint8_t* data_;
  std::size_t size_;
};

constexpr int kEvents[] = {0, 1, 2, 3, 4, 100, 101, 102, 103, 200};

void Walk(CESSequence& sequence) {
  for (int round = 0; round < 3; ++round) {
    for (const int event : kEvents) {
      sequence.GetNextScreenID(event, false);
      sequence.ExecuteScreenTransition(event);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host host(data, size);
  CESSequence sequence;
  sequence.SetSequenceManager(&host);
  sequence.SetProcProvider(&host);
  if (sequence.CreateBaseSequence() != ES_RESULT_SUCCESS) return 0;
  sequence.ResetSequence();
  Walk(sequence);
  for (const char* family : {"WiredLAN", "WirelessLAN", "MultipleLAN", "default", "unknown"}) {
    sequence.ConnectSetupSequence(family);
    Walk(sequence);
  }
  sequence.DisconnectSetupSequence();
  sequence.ResetSequence();
  return 0;
}
