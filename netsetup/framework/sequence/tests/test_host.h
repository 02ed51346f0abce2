// A host for the engine in tests: it serves a definition text, offers a few procedures that record what they were
// called with, and a debug log that keeps its lines.
#pragma once

#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/trace.h"
#include "netsetup/framework/sequence/api/es_sequence.h"

namespace es_test {

class RecordingLogger : public COVDebugLogger {
 public:
  RecordingLogger() { SetEnableLog(false); }
  void WriteLogEx(const char* /*unit*/, int /*line*/, const char* text) override {
    lines.emplace_back(text);
    enabledWhenWritten.push_back(IsEnableLog());
  }
  // The lines that begin with `code` ("ESSV205").
  std::vector<std::string> With(const std::string& code) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.starts_with(code)) found.push_back(line);
    }
    return found;
  }

  std::vector<std::string> lines;
  std::vector<bool> enabledWhenWritten;
};

class TestManager : public IESManagerIF {
 public:
  COVString GetClassName() const override { return "TestManager"; }
  IESManagerIF* GetPointer() override { return this; }
  void* GetVoidPointer() override { return this; }
  const IESManagerIF* GetConstPointer() const override { return this; }
  const void* GetConstVoidPointer() const override { return this; }
  IOVStream* CreateSequenceInfoStream(const ESSequenceInfoMap* sequenceInfo) override {
    seenInfo = sequenceInfo ? *sequenceInfo : ESSequenceInfoMap{};
    if (!serve) return nullptr;
    auto* stream = new COVMemoryStream;
    stream->SetStreamName("walk.xml");
    stream->Open(OPEN_MODE_WRITE);
    stream->Write(reinterpret_cast<const std::uint8_t*>(document.data()), static_cast<std::int32_t>(document.size()));
    stream->Close();
    return stream;
  }

  static TestManager& Of(IESManagerIF& host) { return *static_cast<TestManager*>(host.GetVoidPointer()); }
  static const TestManager& Of(const IESManagerIF& host) {
    return *static_cast<const TestManager*>(host.GetConstVoidPointer());
  }

  std::string document;
  bool serve = true;
  ESSequenceInfoMap seenInfo;
  std::vector<std::string> calls;  // what each procedure was called with
  mutable int conditionCalls = 0;
};

// Procedures by name: "Yes" and "No" answer so; "Enter" and "Leave" record; "Repeat" asks for the event it came
// with; "Note" records its parameter; "Fail" throws, of every kind.
class TestProvider : public IESProcProviderIF {
 public:
  PESOnEnterScreenProc GetOnEnterScreenProc(const char* name, IESManagerIF*, const ESSequenceInfoMap*) override {
    const std::string_view n = name ? name : "";
    if (n == "Enter") return &Enter;
    if (n == "Repeat") return &Repeat;
    if (n == "Fail") return [](IESManagerIF&, int, int, int) -> int { throw 7; };
    return nullptr;
  }
  PESOnLeaveScreenProc GetOnLeaveScreenProc(const char* name, IESManagerIF*, const ESSequenceInfoMap*) override {
    return std::string_view(name ? name : "") == "Leave" ? &Leave : nullptr;
  }
  PESOnScreenTransitionProc GetOnScreenTransitionProc(const char* name, IESManagerIF*,
                                                      const ESSequenceInfoMap*) override {
    const std::string_view n = name ? name : "";
    if (n == "Note") return &Note;
    if (n == "Fail") return [](IESManagerIF&, int, int, int, const COVString&) { throw 7; };
    return nullptr;
  }
  PESConditionJudgmentProc GetConditionJudgmentProc(const char* name, IESManagerIF*,
                                                    const ESSequenceInfoMap*) override {
    const std::string_view n = name ? name : "";
    if (n == "Yes") return &Yes;
    if (n == "No") return &No;
    if (n == "Fail") return [](const IESManagerIF&) -> bool { throw 7; };
    return nullptr;
  }

 private:
  static std::string Ids(int a, int b, int c) {
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
  }
  static int Enter(IESManagerIF& host, int previous, int entered, int event) {
    TestManager::Of(host).calls.push_back("enter " + Ids(previous, entered, event));
    return ES_INVALID_ID;
  }
  static int Repeat(IESManagerIF& host, int previous, int entered, int event) {
    TestManager::Of(host).calls.push_back("repeat " + Ids(previous, entered, event));
    return event;
  }
  static void Leave(IESManagerIF& host, int left, int next, int event, bool chained) {
    TestManager::Of(host).calls.push_back("leave " + Ids(left, next, event) + (chained ? " chained" : ""));
  }
  static void Note(IESManagerIF& host, int left, int next, int event, const COVString& param) {
    TestManager::Of(host).calls.push_back("note " + Ids(left, next, event) + " " + std::string(param.View()));
  }
  static bool Yes(const IESManagerIF& host) {
    ++TestManager::Of(host).conditionCalls;
    return true;
  }
  static bool No(const IESManagerIF& host) {
    ++TestManager::Of(host).conditionCalls;
    return false;
  }
};

}  // namespace es_test
