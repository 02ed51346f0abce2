// The bridges to the wizard's windows: each callback as its message with its values, and texts in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsetup/framework/api/callback_bridge.h"
#include "netsetup/framework/api/string_bridge.h"

namespace {

// Takes the device messages and the start and end; leaves the rest to the empty defaults.
class Observer : public IOVEFWCallbackObserver {
 public:
  // Each override adds one line to the list, so a single comparison at the end checks values,
  // order and the absence of further messages.
  void OnInitializeWithResult(int result) override { seen.push_back("Initialize " + std::to_string(result)); }
  void OnProbeWithNIFInfoProperty(const OVEFWProbeProperty& p) override {
    // The two flags are written without a space between them: "10" means unicast and not updated.
    seen.push_back("Probe " + std::to_string(p.NIFInfoObject) + " " + p.MACAddress + " " +
                   std::to_string(p.ConnectType) + " " + std::to_string(p.IsUnicast) +
                   std::to_string(p.NIFInfoUpdated));
  }
  void OnGetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& p) override {
    seen.push_back("GetDetail " + std::to_string(p.NIFInfoObject) + " " + p.MACAddress + " " +
                   std::to_string(p.ConnectType) + " " + std::to_string(p.Result));
  }
  void OnRebootPollingWithNIFInfoProperty(const OVEFWUnicastNIFInfoProperty& p) override {
    seen.push_back("RebootPolling " + std::to_string(p.Result) + " " + std::to_string(p.IsUnicast));
  }
  void OnExecuteCablelessSetupWithNIFInfoProperty(const OVEFWCablelessSetupProperty& p) override {
    // The device is optional in this message, so its absence reads "none"; in the detail message a
    // null device arrives as the number 0.
    seen.push_back("Cableless " + (p.NIFInfoObject ? std::to_string(*p.NIFInfoObject) : std::string("none")) + " " +
                   std::to_string(p.Result) + " " + std::to_string(p.ExitCode));
  }
  void OnCablelessSetupProgressWithInfoProperty(const OVEFWCablelessStepProperty& p) override {
    seen.push_back("Step " + std::to_string(p.Step));
  }
  std::vector<std::string> seen;
};

TEST(CallbackBridge, SendsEachCallbackAsItsMessage) {
  Observer observer;
  OVEFWCallbackBridge bridge(&observer);
  IOVEFWCallbackIF& receiver = bridge;
  // An invented address that is only passed along and must not be dereferenced. The observer
  // receives it as a number: 0x1234 is 4660 in the expected lines.
  auto* const nif = reinterpret_cast<COVEFWNIFInfo*>(std::uintptr_t{0x1234});
  receiver.OnInitialize(OVEFW_RESULT_MISSING_FILES);
  receiver.OnProbe(nif, "00:11:22:33:44:55", OVEFW_CONNECT_USB, true, false);
  receiver.OnGetDetail(nullptr, "AA", OVEFW_CONNECT_HTTP, OVEFW_RESULT_STOPPED);
  receiver.OnRebootPolling(nif, "AA", OVEFW_CONNECT_NETWORK, OVEFW_RESULT_SUCCESS, true);
  // Values outside the named constants, even a negative one, have to reach the observer as the
  // same numbers.
  receiver.OnExecuteCablelessSetup(static_cast<_OVECS_RESULT>(3), nullptr, static_cast<_OVEASYAPP_EXIT_CODE>(-1));
  receiver.OnExecuteCablelessSetup(static_cast<_OVECS_RESULT>(0), nif, static_cast<_OVEASYAPP_EXIT_CODE>(0));
  receiver.OnCablelessSetupProgress(static_cast<_OVECS_STEP>(5));
  // Messages the observer does not take, and the three callbacks that send nothing.
  receiver.OnTerminate();
  // This call and the next have a message, but the observer keeps the empty default for it, so
  // neither may add a line.
  receiver.OnSetDetail(nif, "AA", OVEFW_CONNECT_NETWORK, OVEFW_RESULT_SUCCESS);
  receiver.OnFactReset(nif, "AA", OVEFW_CONNECT_NETWORK, OVEFW_RESULT_SUCCESS);
  receiver.OnGetSupportInformation(nif, "AA", OVEFW_CONNECT_NETWORK, OVEFW_RESULT_SUCCESS);
  receiver.OnCommandProgress(nif, "AA", _OVEFW_COMMAND{}, 50);
  // "GetDetail 0 AA 2 17" reads as no device, the address, the HTTP connection and the stopped
  // result.
  EXPECT_EQ(observer.seen, (std::vector<std::string>{
                               "Initialize 20",
                               "Probe 4660 00:11:22:33:44:55 1 10",
                               "GetDetail 0 AA 2 17",
                               "RebootPolling 0 1",
                               "Cableless none 3 -1",
                               "Cableless 4660 0 0",
                               "Step 5",
                           }));
}

TEST(StringBridge, ConvertsUTF8AndFillsFormats) {
  EXPECT_EQ(StringFromCOVString(COVString("Grüße")), "Grüße");
  // C3 announces two bytes, but 28 is no continuation byte, so the whole text is given up and not
  // just the bad character.
  EXPECT_EQ(StringFromCOVString(COVString("\xC3\x28", 2, OV_CHARSET_UTF8)), "");
  EXPECT_EQ(StringFromCOVString(COVString("\xED\xA0\x80", 3, OV_CHARSET_UTF8)), "");  // a surrogate
  // The explicit length keeps the null character inside the std::string; without it the literal
  // would already end at "ab" and prove nothing.
  EXPECT_EQ(COVStringFromString(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(COVStringFromString("Grüße").GetCharset(), OV_CHARSET_UTF8);

  struct Case {
    const char* format;
    std::initializer_list<std::string> arguments;
    const char* expected;
  };
  // Pairs are read from left to right. In "100%%s" the two percent signs are used up together,
  // which leaves a plain "s" and the argument unused.
  const Case cases[] = {
      {"%s of %s", {"one", "two"}, "one of two"},
      {"%s1 and %s2", {"A", "B"}, "A1 and B2"},  // Digits after a placeholder are text.
      {"Save %s10 times", {"x"}, "Save x10 times"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"100%%s", {"x"}, "100%s"},
      {"%ss", {"2"}, "2s"},
      {"%s and %s", {"%s", "%1"}, "%s and %1"},  // Arguments are not read as format.
      {"%s, %s", {"only"}, "only, "},
      {"%d and %S stay, as does a last %", {"x"}, "%d and %S stay, as does a last %"},
      {"no markers", {}, "no markers"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(StringFromCOVStringFormat(COVString(test.format), test.arguments), test.expected) << test.format;
  }
}

TEST(StringBridge, AnIdWithoutAStringComesBackItself) {
  const OVEFWStringProviderBridge bridge;
  const IOVEFWStringProviderIF& provider = bridge;
  EXPECT_EQ(provider.GetString("MSG_NOT_THERE"), "MSG_NOT_THERE");
  // A null id is treated as an empty key, which then comes back like any other id without a text.
  EXPECT_EQ(provider.GetString(nullptr), "");
  EXPECT_EQ(provider.GetLangCode(), "");
  EXPECT_FALSE(provider.IsRightToLeftLanguage());
}

}  // namespace
