// The install item's printer among the queues of a private print system: the queue whose driver names the model of
// the setup scripts, and the printer's ink-tank utility started for that queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "install/actions/api/install_act.h"
#include "install/script/api/file_set.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class TargetPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnterPrivateNetwork();
    old_ = fs::current_path();
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "printer";
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
    utility_ = fs::canonical(test::TestBundle("Sim Ink Utility.app")).string();
    cups_ = std::make_unique<test::PrintSystem>();
    cups_->AddQueue("Office", "Olvex Y200", "file:///dev/null");
    cups_->AddQueue("Studio", "Olvex X100", "file:///dev/null", "*APPrinterUtilityPath: \"" + utility_ + "\"\n");
    cups_->AddQueue("Upstairs", "Olvex X100", "file:///dev/null");
    cups_->AddQueue("Plain", "Y300", "file:///dev/null");
  }
  void TearDown() override {
    cups_.reset();
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Scripts whose model is `model`; none names no model.
  std::unique_ptr<script::CInfWalkList> Scripts(const char* model) {
    std::ofstream(root_ / "Setup.oif") << "[Run]\n";
    std::ofstream(root_ / "Setup.csv") << "[Strings]\n";
    auto list = std::make_unique<script::CInfWalkList>();
    if (model) list->SetReserveString("%MDL%", model, script::kReserveModel);
    return list;
  }
  fs::path old_, root_;
  std::string utility_;
  std::unique_ptr<test::PrintSystem> cups_;
};

TEST_F(TargetPrinter, DeviceIdsAndTheFirstQueueOfTheModel) {
  struct Case {
    const char* queue;
    std::optional<std::string> id;
  };
  for (const Case& c : {Case{"Studio", "X100"}, Case{"Office", "Y200"}, Case{"Plain", "Y300"}, Case{"Absent", {}}}) {
    const PrinterObject printer(c.queue);
    EXPECT_EQ(NCInstallUtil::getDeviceID(&printer), c.id) << c.queue;
  }
  EXPECT_FALSE(NCInstallUtil::getDeviceID(nullptr));

  const auto list = Scripts("x100");
  const std::optional<PrinterObject> target = NCInstallUtil::getTargetPrinter(*list);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->Queue(), "Studio") << "the first of two queues of the model, whatever the letter case";
  std::string path;
  ASSERT_TRUE(NCInstallUtil::getInkTankUtilityPath(path, *list));
  EXPECT_EQ(path, utility_);

  const auto other = Scripts("Z900");
  EXPECT_FALSE(NCInstallUtil::getTargetPrinter(*other)) << "no queue of the model";
  EXPECT_FALSE(NCInstallUtil::getInkTankUtilityPath(path, *other));
  const auto none = Scripts(nullptr);
  EXPECT_FALSE(NCInstallUtil::getTargetPrinter(*none)) << "scripts that name no model";
}

// Launches the ink-tank item as `launch` says, and answers what the utility was sent; the utility is gone afterwards.
std::string StartUtility(const fs::path& record, const std::string& utility,
                         const std::function<bool(InstallInfo&)>& launch) {
  fs::remove(record);
  setenv("OLVEX_TEST_RECORD", record.c_str(), 1);
  InstallInfo info;
  info.ExecFilePath = utility;
  info.InternalUseFlag = kInkTankUtilityItem;
  info.ExecControlFlag = kByCommandLine;
  const bool launched = launch(info);
  std::string text;
  // The utility is a whole program: under a sanitizer on a busy machine it takes many seconds to start and to end.
  // One that never comes, or never goes, would hold the case forever; these bounds only end that.
  const platform::Deadline deadline(std::chrono::seconds(launched ? 60 : 0));
  while (text.find("ink ") == std::string::npos && !deadline.Passed()) {
    platform::SleepFor(std::chrono::milliseconds(20));
    std::ifstream in(record);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  unsetenv("OLVEX_TEST_RECORD");
  platform::SendAppleEvent('SmIk', platform::AppleEvent{.eventClass = 'aevt', .eventId = 'quit'});
  const platform::Deadline gone(std::chrono::seconds(60));
  // Gone means gone for the next launch too: a process leaves the workspace's list when its memory is released, but
  // its event socket closes only after that, and until then a launch hands its event to the ending process.
  const auto running = [&] {
    const std::vector<platform::WorkspaceApplication> applications = platform::LaunchedApplications();
    return platform::FindRunningProgram('SmIk').has_value() ||
           std::any_of(applications.begin(), applications.end(),
                       [&](const platform::WorkspaceApplication& application) { return application.path == utility; });
  };
  while (!gone.Passed() && running()) platform::SleepFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(running()) << "the utility did not end when told to quit, and the next launch would reach it";
  return launched ? text : "not launched";
}

TEST_F(TargetPrinter, TheInkTankUtilityIsStartedForItsQueue) {
  const auto list = Scripts("X100");
  const std::optional<PrinterObject> printer = NCInstallUtil::getTargetPrinter(*list);
  ASSERT_TRUE(printer);
  // The queue's name with its NUL, whatever else the flags ask for.
  const std::string queue = "cstr:53747564696f00";
  EXPECT_NE(StartUtility(root_ / "record", utility_,
                         [&](InstallInfo& info) {
                           return NCInstallAct::launchApplicationByType(info, false, true, false, false, &*printer,
                                                                        0x1090);
                         })
                .find(queue),
            std::string::npos);
  EXPECT_EQ(StartUtility(root_ / "record", utility_,
                         [&](InstallInfo& info) {
                           return NCInstallAct::launchApplicationByType(info, false, true, false, false, nullptr,
                                                                        0x1090);
                         }),
            "not launched")
      << "no printer, no utility";

  // Handed over to the installer helper, which has only the queue's name.
  platform::Observation question("NotifiIsEnableInstallGuideHelper", nullptr, [](const platform::Notification& n) {
    static_cast<const HelperExchange*>(n.sender)->dictionary->Set("NotifiBoolEnableInstallGuideHelper",
                                                                  PropertyList(true));
  });
  platform::Observation call("NotifiCallInstallGuideHelperMethod", nullptr, [](const platform::Notification& n) {
    PropertyList& info = *static_cast<const HelperExchange*>(n.sender)->dictionary;
    if (const std::optional<bool> result = NCInstallAct::launchApplicationByTypeFromDic(info)) {
      info.Set("NotifiIdInstallGuideHelperMethodResult", PropertyList(*result));
    }
  });
  NCInstallAct act;
  EXPECT_NE(StartUtility(root_ / "record", utility_,
                         [&](InstallInfo& info) {
                           return act.callLaunchApplicationByType(info, false, true, false, false, &*printer, 0x1090);
                         })
                .find(queue),
            std::string::npos);
}

TEST_F(TargetPrinter, EveryItemOfARunIsHandedTheScriptsPrinter) {
  const std::string document = (root_ / "notes.unknown").string();
  std::ofstream(document) << "x";
  std::ofstream(root_ / "Setup.oif") << "[Run]\nExec=\"Doc\"\nDoc=1," << document << ",,0\n";
  std::ofstream(root_ / "Setup.csv") << "[Strings]\n";
  script::CInfWalkList list;
  list.SetReserveString("%MDL%", "X100", script::kReserveModel);
  ActBasicInfo basic;
  basic.infwalkList = &list;
  basic.systemInfo.dwSystemFlag = 1;
  platform::Observation question("NotifiIsEnableInstallGuideHelper", nullptr, [](const platform::Notification& n) {
    static_cast<const HelperExchange*>(n.sender)->dictionary->Set("NotifiBoolEnableInstallGuideHelper",
                                                                  PropertyList(true));
  });
  std::vector<std::string> printers;
  platform::Observation call("NotifiCallInstallGuideHelperMethod", nullptr, [&](const platform::Notification& n) {
    const PropertyList& info = *static_cast<const HelperExchange*>(n.sender)->dictionary;
    if (const std::string* name = info.Find<std::string>("NotifiPrinterName")) printers.push_back(*name);
  });
  NCInstallAct act;
  act.setActBasicInfo(&basic);
  bool finished = false;
  platform::Observation end("NotifiFinishExec", &act, [&](const platform::Notification&) { finished = true; });
  act.startExecAct("Run");
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return finished; }, std::chrono::seconds(20)));
  EXPECT_EQ(printers, std::vector<std::string>{"Studio"}) << "a plain item, not only the ink-tank utility";
}

}  // namespace
}  // namespace install::actions
