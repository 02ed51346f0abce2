// The printer diagnosis helper: the codes of the help pages' address, the search for the model's printer description,
// and what the answer holds in each case.
#include "apps/netsetup/app/diagnosis_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/tests/helper_fixture.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using netsetup_test::HelperTest;
using platform::PropertyList;

// Sets the locale's variables for as long as it lives; an empty value unsets.
class LocaleScope {
 public:
  LocaleScope(const char* language, const char* all) {
    for (const char* name : kNames) saved_.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
    Set("LANGUAGE", language);
    Set("LC_ALL", all);
    Set("LC_MESSAGES", "");
    Set("LANG", "");
  }
  ~LocaleScope() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value.c_str());
  }

 private:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  static void Set(const char* name, const char* value) {
    if (*value != '\0') {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(DiagnosisCodes, LanguageAndCountryOfTheRedirectAddress) {
  EXPECT_EQ(international_GetISOCode("en_US"), "EN");
  EXPECT_EQ(international_GetISOCode("zh-Hans"), "ZH");
  EXPECT_EQ(international_GetISOCode("pt-BR_x"), "PT");

  struct Case {
    const char* language;
    const char* locale;
    const char* lgmn;
    const char* cnmn;
  } cases[] = {
      {"pt_BR", "pt_BR.UTF-8", "PT", "BR"},
      {"English", "ja_JP.UTF-8", "EN", "JP"},
      {"", "ja_JP.UTF-8", "JA", "JP"},
      {"", "en", "EN", "US"},
      {"", "de_DE@collation=phonebook", "DE", "DE"},
      {"", "en_GB_POSIX", "EN", "GB"},
      {"", "C", "EN", "US"},
      {"", "", "EN", "US"},
  };
  for (const Case& c : cases) {
    const LocaleScope locale(c.language, c.locale);
    EXPECT_EQ(international_GetLanguage(), c.lgmn) << c.language << " " << c.locale;
    EXPECT_EQ(international_GetCountry(), c.cnmn) << c.locale;
    const auto url = OVPrinterDiagnosisHelper::Create("")->MakeGoOlvexRedirectURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(*url, std::string("https://go.olvex.example/redirect.aspx?LGMN=") + c.lgmn + "&CNMN=" + c.cnmn +
                        "&CTC=WIFIFAQ&OSC=MI");
  }
  // Codes that a URL cannot carry unescaped give no address.
  const LocaleScope odd("", "de_D E");
  EXPECT_EQ(OVPrinterDiagnosisHelper::Create("")->MakeGoOlvexRedirectURL(), std::nullopt);
}

class Diagnosis : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    descriptions_ = test::Home() / "PPDs";
    // Anew for each test, also when they share one home.
    fs::remove_all(descriptions_);
    fs::create_directories(descriptions_ / "Olvex" / "Office");
    std::ofstream(descriptions_ / "Olvex" / "Office" / "Olvex OX-9000 Series.ppd.gz") << "*PPD-Adobe";
    fs::create_directories(test::Home() / "elsewhere" / "OX-7000");
    fs::create_symlink(test::Home() / "elsewhere", descriptions_ / "Linked");
  }

  std::unique_ptr<OVPrinterDiagnosisHelper> Helper(const fs::path& folder) {
    auto helper = OVPrinterDiagnosisHelper::Create(folder.string());
    helper->SetupWithOVEFWHandle(handle_.get());
    return helper;
  }
  // One diagnosis to its end. The answer of the run before reaches the main loop just before its thread ends, and a
  // run asked for in between is refused as busy (1): ask again until the helper has taken it.
  std::optional<PropertyList> Run(OVPrinterDiagnosisHelper& helper) {
    for (int attempt = 0;; ++attempt) {
      auto info = Await(kPrinterDiagnosisCompletedNotification, &helper, [&] { helper.RunPrinterDiagnosis(); });
      if (attempt == 200 || Result(info) != 1) return info;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  fs::path descriptions_;
};

TEST_F(Diagnosis, FindsTheModelAnywhereBelowThePrinterDescriptionsWithoutFollowingLinks) {
  struct Case {
    const char* model;
    bool unicast;
    std::optional<bool> driver;
  } cases[] = {
      {"ox-9000", true, true},  {"OX-9000 SERIES", false, true}, {"Office", true, true},
      {"OX-1000", true, false}, {"OX-7000", true, false},        {"", true, false},
  };
  auto helper = Helper(descriptions_);
  for (const Case& c : cases) {
    device_.model = c.model;
    device_.unicast = c.unicast;
    const auto info = Run(*helper);
    ASSERT_TRUE(info.has_value()) << c.model;
    EXPECT_EQ(*info, PropertyList(PropertyList::Dictionary{{"Result", PropertyList(std::int64_t{0})},
                                                           {"DiagnosisUnicast", PropertyList(c.unicast)},
                                                           {"DiagnosisOther", PropertyList(std::string())},
                                                           {"DiagnosisPrinterDriver", PropertyList(*c.driver)}}))
        << c.model;
  }
  device_.model = "ox-9000";
  const auto nowhere = Run(*Helper(test::Home() / "no descriptions"));
  ASSERT_TRUE(nowhere.has_value());
  EXPECT_EQ(Result(nowhere), 0);
  EXPECT_EQ(nowhere->Find("DiagnosisPrinterDriver"), nullptr);
  EXPECT_NE(nowhere->Find<std::string>("DiagnosisOther"), nullptr);
}

TEST_F(Diagnosis, AnswersWithoutATargetAndRefusesASecondRunMeanwhile) {
  auto helper = Helper(descriptions_);
  core_->targetDevice = nullptr;
  std::vector<PropertyList> heard;
  const platform::Observation observation(
      kPrinterDiagnosisCompletedNotification, helper.get(),
      [&](const platform::Notification& notice) { heard.push_back(notice.userInfo); });
  helper->RunPrinterDiagnosis();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(Result(heard[0]), 1);

  // The target is there for the request and gone by the answer.
  core_->targetDevice = &device_;
  core_->targetReadsLeft = 1;
  heard.clear();
  helper->RunPrinterDiagnosis();
  test::RunUntil([&] { return !heard.empty(); });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(Result(heard[0]), 18);
  EXPECT_THAT(heard[0].Find<bool>("DiagnosisUnicast"), ::testing::Pointee(false));

  core_->targetReadsLeft = -1;
  heard.clear();
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<bool> asked = false;
  device_.whileAskedForUnicast = [open, &asked] {
    asked = true;
    open.wait();
  };
  // The thread of the run before may not have ended yet, though its answer came: ask until a run is taken.
  ASSERT_TRUE(test::WaitFor([&] {
    heard.clear();
    helper->RunPrinterDiagnosis();
    return heard.empty();
  }));
  ASSERT_TRUE(test::WaitFor([&] { return asked.load(); }));
  helper->RunPrinterDiagnosis();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(Result(heard[0]), 1);
  gate.set_value();
  test::RunUntil([&] { return heard.size() == 2; });
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(Result(heard[1]), 0);
  device_.whileAskedForUnicast = nullptr;
}

TEST_F(Diagnosis, TheSharedHelperGoesWhenTheApplicationTerminates) {
  ExpectSharedHelperGoesAtQuit<OVPrinterDiagnosisHelper>(
      &OVPrinterDiagnosisHelper::SharedPrinterDiagnosisHelper, [](OVPrinterDiagnosisHelper& shared) {
        EXPECT_TRUE(shared.PrinterDescriptions().ends_with("/Library/Printers/PPDs/Contents/Resources/"));
      });
}

}  // namespace
}  // namespace netsetup
