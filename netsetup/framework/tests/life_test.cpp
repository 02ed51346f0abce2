// The framework object's life, run from an application bundle whose settings each case lays out afresh: the start-up
// check, the configuration document, re-initialising, terminating, and the receivers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <semaphore>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

#include "net/base/api/file_utility.h"
#include "net/base/api/memory_stream.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/tests/receivers.h"
#include "netsetup/framework/tests/settings.h"

namespace fs = std::filesystem;

namespace {

using framework_test::Recorder;

const std::set<std::string> kAllFiles = {"ovres300.dat", "ovres302.dat", "ovres303.dat", "ovres304.dat",
                                         "ovres200.dat"};

// The bundle's "Settings" resource folder, which the start-up check reads whatever root the framework is given.
using framework_test::Settings;
using framework_test::Write;

// Root name and namespace can be replaced, which lets a case build a document that is well-formed
// but not a configuration.
std::string Configuration(const std::string& inner, const char* root = "Configurations",
                          const char* space = ovefw::kConfigurationNamespace) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><") + root + " xmlns=\"" + space + "\">" + inner +
         "</" + root + ">";
}

// Works on its own copy of the set, so the shared list of files stays complete for the other
// tests.
std::set<std::string> without(std::set<std::string> files, const char* name) {
  files.erase(name);
  return files;
}

std::string Map(const char* root, const char* space) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><") + root + " xmlns=\"" + space + "\"/>";
}

// A test lays out files with Install, starts the framework with Start or Initialized, and reads
// the outcome from its Recorder. Initialising runs on a worker thread, so the return value of
// Initialize only tells whether the work began; the result arrives through OnInitialize.
class Life : public testing::Test {
 protected:
  // Clears everything before creating the empty folders. Tests that loop over several layouts call
  // it again, so that files of one case cannot complete the next.
  void SetUp() override {
    fs::remove_all(Settings());
    fs::create_directories(Settings() / "Strings" / "00" / "Default");
    fs::create_directories(Settings() / "UI" / "00" / "Default");
  }
  void TearDown() override { fs::remove_all(Settings()); }

  // Lays the named files into the "Framework" folder; the configuration is an empty one unless given.
  void Install(const std::set<std::string>& files, const std::string& configuration = Configuration("")) {
    for (const std::string& name : files) {
      const fs::path shipped = fs::path(OVRES_DEFINITIONS) / name;
      // A definition that exists among the shipped files is copied as it is; only the others get
      // the generated text below.
      if (fs::exists(shipped)) {
        fs::create_directories(Settings() / "Framework");
        fs::copy_file(shipped, Settings() / "Framework" / name, fs::copy_options::overwrite_existing);
        continue;
      }
      std::string text = "placeholder";
      if (name == "ovres300.dat") text = configuration;
      if (name == "ovres302.dat") text = Map("Resource", ovefw::kResourceMapNamespace);
      if (name == "ovres303.dat") text = Map("Help", ovefw::kHelpMapNamespace);
      Write(Settings() / "Framework" / name, text);
    }
    // Every sequence the start options may choose, so that the application sequence manager finds its own.
    fs::create_directories(Settings() / "Framework");
    // These twelve documents are written whatever the caller asked for, so leaving out a name in a
    // test concerns only the files of the named set.
    for (int file = 305; file <= 316; ++file) {
      fs::copy_file(SEQUENCE_DOCUMENT, Settings() / "Framework" / ("ovres" + std::to_string(file) + ".dat"),
                    fs::copy_options::overwrite_existing);
    }
  }

  _OVEFW_RESULT Start(COVEFW& fw, Recorder& receiver, IOVStream* configuration = nullptr,
                      _OVEFW_APPMODE mode = OVEFW_APPMODE_EASY) {
    return fw.Initialize(mode, OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, OVEFW_PRODUCTTYPE_NONE, &receiver, nullptr,
                         nullptr, configuration, nullptr, nullptr, nullptr, 0, false);
  }

  // Initialises and waits for the worker to finish; the answer is what OnInitialize said.
  std::string Initialized(COVEFW& fw, Recorder& receiver, IOVStream* configuration = nullptr) {
    // Counting first lets the same receiver serve a second start: with one event already noted,
    // the wait is for the second and the old answer is not mistaken for the new one.
    const std::size_t before = receiver.Events().size();
    if (Start(fw, receiver, configuration) != OVEFW_RESULT_SUCCESS) return "not started";
    if (!receiver.WaitFor(before + 1)) return "no answer";
    // A start or a terminate that comes while the worker is still running is answered with busy,
    // so callers rely on this wait before they go on.
    fw.End();  // the worker has reported; let it finish
    return receiver.Events().back();
  }
};

TEST_F(Life, MissingDataFilesAreRefusedWithTwenty) {
  const std::set<std::string> own = {"ovres300.dat", "ovres302.dat", "ovres303.dat", "ovres304.dat"};
  const std::set<std::string> parts = {"ovres201.dat", "ovres202.dat", "ovres203.dat", "ovres206.dat"};
  const auto with = [](std::set<std::string> files, std::initializer_list<const char*> more) {
    files.insert(more.begin(), more.end());
    return files;
  };
  struct Case {
    const char* what;
    std::set<std::string> files;
    _OVEFW_RESULT answer;
  };
  // The package "ovres200.dat" can be replaced by four files, 201, 202, 203 and 206, but only by
  // all of them together. The framework's own four files are needed in either arrangement.
  const Case cases[] = {
      {"everything", with(own, {"ovres200.dat"}), OVEFW_RESULT_SUCCESS},
      {"the four files for the package", with(own, {"ovres201.dat", "ovres202.dat", "ovres203.dat", "ovres206.dat"}),
       OVEFW_RESULT_SUCCESS},
      {"no package and three of its four", with(own, {"ovres201.dat", "ovres202.dat", "ovres203.dat"}),
       OVEFW_RESULT_MISSING_FILES},
      {"no configuration", with(without(own, "ovres300.dat"), {"ovres200.dat"}), OVEFW_RESULT_MISSING_FILES},
      {"no resource map", with(without(own, "ovres302.dat"), {"ovres200.dat"}), OVEFW_RESULT_MISSING_FILES},
      {"no help map", with(without(own, "ovres303.dat"), {"ovres200.dat"}), OVEFW_RESULT_MISSING_FILES},
      {"no conversion table", with(without(own, "ovres304.dat"), {"ovres200.dat"}), OVEFW_RESULT_MISSING_FILES},
      {"only the engine's files", parts, OVEFW_RESULT_MISSING_FILES},
      {"nothing", {}, OVEFW_RESULT_MISSING_FILES},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SetUp();
    // Empty files are enough, because this check asks whether they exist and does not read them.
    for (const std::string& name : test.files) Write(Settings() / "Framework" / name, "");
    CEFWProcessCheck check;
    EXPECT_EQ(check.StartCheck("00", nullptr), test.answer);
  }
  // The files are examined first: a system too old is told only when they are all there.
  class OldSystem : public CEFWProcessCheck {
    bool IsAvailableOSVersion() override { return false; }
  } old;
  // The last case of the loop left no data files, so both reasons for a refusal hold here and the
  // missing files must be the one reported.
  EXPECT_EQ(old.StartCheck("00", "00"), OVEFW_RESULT_MISSING_FILES);
  SetUp();
  for (const std::string& name : with(own, {"ovres200.dat"})) Write(Settings() / "Framework" / name, "");
  EXPECT_EQ(old.StartCheck("00", "00"), OVEFW_RESULT_UNSUPPORTED_OS);
  EXPECT_TRUE(CEFWProcessCheck().IsAvailableOSVersion());

  // A framework that finds files missing reports 20 and stays uninitialised.
  SetUp();
  Install(without(kAllFiles, "ovres303.dat"));
  COVEFW fw;
  Recorder receiver;
  EXPECT_EQ(Initialized(fw, receiver), "Initialize 20");
  // The refusal shows that the failed start did not count as an initialisation: there is nothing
  // to terminate.
  EXPECT_EQ(fw.Terminate(), OVEFW_RESULT_NOT_INITIALIZED);
}

TEST_F(Life, AFileCountsInTheStringsOrUIFoldersAndAsAFolder) {
  // The help map and the conversion table are left out of the "Framework" folder on purpose. One
  // is then supplied as a file under "Strings", the other as a folder under "UI", and both must
  // count.
  Install({"ovres300.dat", "ovres302.dat", "ovres200.dat"});
  Write(Settings() / "Strings" / "00" / "Default" / "ovres303.dat", "");
  fs::create_directories(Settings() / "UI" / "00" / "Default" / "ovres304.dat");
  // The check alone: the communication manager's converter reads its table from the Framework folder only.
  CEFWProcessCheck check;
  EXPECT_EQ(check.StartCheck("00", "00"), OVEFW_RESULT_SUCCESS);
}

TEST_F(Life, TheConfigurationIsCheckedAndRead) {
  struct Case {
    const char* what;
    std::string document;
    const char* answer;
  };
  // The answers separate three stages: 14 when no document with a root can be read, 13 when the
  // root has the wrong name or namespace, and 4 when an element carries a value that cannot be
  // converted.
  const Case cases[] = {
      {"root in another letter case", Configuration("", "configurations"), "Initialize 13"},
      {"another namespace", Configuration("", "Configurations", "http://www.olvex.example/Other"), "Initialize 13"},
      {"no root", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "Initialize 14"},
      {"not XML", "<Configurations", "Initialize 14"},
      {"OVPC type not a byte", Configuration("<OVPCMaxType value=\"zz\"/>"), "Initialize 4"},
      {"OVPC type without a value", Configuration("<OVPCMaxType/>"), "Initialize 4"},
      {"cable-less version not hexadecimal", Configuration("<CablelessMaxSetupTypeVersion value=\"x1\"/>"),
       "Initialize 4"},
      {"all well", Configuration("<OVPCMaxType value=\"0A\"/>"), "Initialize 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Brings back the empty layout, so that each document is judged in a fresh folder.
    SetUp();
    Install(kAllFiles, test.document);
    COVEFW fw;
    Recorder receiver;
    EXPECT_EQ(Initialized(fw, receiver), test.answer);
  }
}

TEST_F(Life, TheConfigurationGivesItsValuesAndTheLastElementOfANameWins) {
  Install(kAllFiles);
  COVMemoryStream stream;
  const std::string document = Configuration(
      "<AppBootMode value=\"first\"/><AppBootMode value=\"Boot\"/><AcceptLanguage value=\"fr,de\"/>"
      "<ConfSvcMaxAuthVersion value=\"2.1\"/><OVPCMaxType value=\"1F\"/>"
      "<CablelessMaxSetupTypeVersion value=\"12345678\"/>");
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(document.data()), static_cast<std::int32_t>(document.size()));
  // The text is written and the stream closed before the start, since the framework opens it again
  // itself for reading.
  stream.Close();
  COVEFW fw;
  Recorder receiver;
  ASSERT_EQ(Initialized(fw, receiver, &stream), "Initialize 0");
  // "AppBootMode" stands twice in the document, first with "first" and then with "Boot"; the later
  // one counts.
  EXPECT_EQ(fw.GetAppBootMode(), "Boot");
  EXPECT_EQ(fw.GetAcceptLang(), "fr,de");
  int major = 0;
  int minor = 0;
  EXPECT_EQ(fw.GetSupportAuthenticationVersionString(), "2.1");
  fw.GetSupportAuthenticationVersion(major, minor);
  // Both numbers are checked at once: 2 * 10 + 1 is 21.
  EXPECT_EQ(major * 10 + minor, 21);
  unsigned char ovpc = 0;
  fw.GetSupportOVPCTypeVersion(ovpc);
  EXPECT_EQ(ovpc, 0x1F);
  unsigned short cableless = 0;
  fw.GetSupportCablelessTypeVersion(cableless);
  // The value is read as hexadecimal, and of 0x12345678 only the lower sixteen bits, 0x5678, are
  // answered.
  EXPECT_EQ(cableless, 0x5678);
  // Without a device-information file: product type 1, "WW", and the settings of the bundle.
  EXPECT_EQ(fw.GetProductType(), 1);
  EXPECT_EQ(fw.GetDestinationCode(), "WW");
  EXPECT_EQ(fs::path(fw.GetRootPath().View()), Settings());
  EXPECT_EQ(fw.GetPathString("$(FWROOT_DIR)/Strings"), (Settings() / "Strings").c_str());
  // The root placeholder is replaced only at the beginning of a path; after the "x" it stays as
  // text.
  EXPECT_EQ(fw.GetPathString("x$(FWROOT_DIR)"), "x$(FWROOT_DIR)");
  // Localized paths follow the accepted languages of the configuration, not the system's.
  Write(Settings() / "UI" / "07" / "de" / "pic.svg", "");
  // The languages are tried in the order "fr,de". There is no "fr" folder, so the picture in "de"
  // is chosen.
  EXPECT_EQ(fw.GetLocalizedPathString("$(FWROOT_DIR)/UI/07", "pic.svg"),
            (Settings() / "UI" / "07" / "de" / "pic.svg").c_str());
  // No language folder holds this file, so the path falls back to "Default". It is answered
  // although nothing exists there, which means that a caller cannot take a returned path as proof
  // of a file.
  EXPECT_EQ(fw.GetLocalizedPathString("$(FWROOT_DIR)/UI/07", "other.svg"),
            (Settings() / "UI" / "07" / "Default" / "other.svg").c_str());
}

TEST_F(Life, ARootThatIsNoFolderIsRefusedWithTwelve) {
  Install(kAllFiles);
  const fs::path file = Settings() / "file";
  Write(file, "");
  for (const fs::path& root : {file, Settings() / "absent"}) {
    COVEFW fw;
    Recorder receiver;
    // The start itself succeeds even with an unusable root, because the root is examined on the
    // worker; the refusal reaches the receiver as result 12. A plain file and an absent path are
    // treated alike.
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_USB, nullptr, OVEFW_PRODUCTTYPE_NONE, &receiver,
                            nullptr, root.c_str(), nullptr, nullptr, nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    EXPECT_EQ(receiver.Events().back(), "Initialize 12");
  }
}

TEST_F(Life, TheDeviceInformationFileCompletesTheStartOptions) {
  Install(kAllFiles);
  struct Case {
    const char* what;
    const char* attributes;
    _OVEFW_PRODUCTTYPE given;
    const char* answer;
    int product;
    const char* destination;
  };
  // A value given by the caller beats the file: product type 0 stays 0 although the file says 2.
  // With no type given, the file must supply one, and "x" is then read as 0 and not refused. If
  // the type or the destination is lacking, the start ends with 12, and the queries answer -1 and
  // an empty text.
  const Case cases[] = {
      {"no product type in the file", "ovs_dm=\"true\"", OVEFW_PRODUCTTYPE_NONE, "Initialize 12", -1, ""},
      {"no destination in the file", "ovs_sf=\"2\"", OVEFW_PRODUCTTYPE_NONE, "Initialize 12", -1, ""},
      {"Japan", "ovs_sf=\"2\" ovs_dm=\"true\"", OVEFW_PRODUCTTYPE_NONE, "Initialize 0", 2, "JP"},
      {"world wide, product type given", "ovs_sf=\"2\" ovs_dm=\"false\"", static_cast<_OVEFW_PRODUCTTYPE>(0),
       "Initialize 0", 0, "WW"},
      {"a product type that is no number", "ovs_sf=\"x\" ovs_dm=\"0\" ovs_cstr=\"07\" ovs_cui=\"\"",
       OVEFW_PRODUCTTYPE_NONE, "Initialize 0", 0, "WW"},
  };
  const fs::path file = Settings() / "device.xml";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The "DInfo" element lies inside another element here, while other tests use it as the root;
    // the framework finds it in both places.
    Write(file, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Info><DInfo ") + test.attributes +
                    " ovs_hui=\"0C\"/></Info>");
    COVEFW fw;
    Recorder receiver;
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, test.given, &receiver,
                            nullptr, nullptr, nullptr, file.c_str(), nullptr, nullptr, 0x01, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    EXPECT_EQ(receiver.Events().back(), test.answer);
    EXPECT_EQ(fw.GetProductType(), test.product);
    EXPECT_EQ(fw.GetDestinationCode(), test.destination);
    // The flags given and the file's "ovs_hui" both count.
    EXPECT_TRUE(fw.IsSkipFirewall());
    EXPECT_FALSE(fw.IsSkipComplateDialog());
    EXPECT_TRUE(fw.IsSkipErrorDialog());
    EXPECT_TRUE(fw.IsHideWACProgress());
    EXPECT_FALSE(fw.IsChangeWACCancelBtnToBack());
  }
}

TEST_F(Life, TheStartUpCheckLooksInTheCustomFoldersOfTheDeviceInformation) {
  Install(without(kAllFiles, "ovres303.dat"));
  Write(Settings() / "Strings" / "07" / "Default" / "ovres303.dat", "");
  const fs::path file = Settings() / "device.xml";
  // The help map exists only under "Strings/07". The check finds it when the device information
  // names folder "07", and reports 20 when it names "00".
  for (const char* folder : {"07", "00"}) {
    SCOPED_TRACE(folder);
    Write(file, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DInfo ovs_sf=\"1\" ovs_dm=\"false\" "
                            "ovs_cstr=\"") +
                    folder + "\"/>");
    COVEFW fw;
    Recorder receiver;
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, OVEFW_PRODUCTTYPE_NONE,
                            &receiver, nullptr, nullptr, nullptr, file.c_str(), nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    EXPECT_EQ(receiver.Events().back(), std::string(folder) == "07" ? "Initialize 0" : "Initialize 20");
  }
}

TEST_F(Life, StartingIsRefusedWithoutReceiverOrConnectionAndWhileTheWorkerRuns) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder receiver;
  EXPECT_EQ(fw.Terminate(), OVEFW_RESULT_NOT_INITIALIZED);
  // Missing arguments are refused by the call itself, before a worker is started, so the receiver
  // is told nothing.
  EXPECT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_USB, nullptr, OVEFW_PRODUCTTYPE_NONE, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false),
            OVEFW_RESULT_INVALID_PARAM);
  EXPECT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_NONE, nullptr, OVEFW_PRODUCTTYPE_NONE, &receiver,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false),
            OVEFW_RESULT_INVALID_PARAM);
  EXPECT_TRUE(receiver.Events().empty());

  // While the worker is held up in an initialisation, a second start is refused with 24.
  class Holder : public Recorder {
   public:
    // Runs on the framework's worker. Noting the event before blocking matters: the test waits for
    // that event to know that the worker is now held inside this call.
    void OnInitialize(_OVEFW_RESULT result) override {
      Note("Initialize " + std::to_string(result));
      release_.acquire();  // keeps the worker running until the test lets go
    }
    // Starts at zero, so the first acquire waits until the test releases it.
    std::binary_semaphore release_{0};
  } holder;
  ASSERT_EQ(Start(fw, holder), OVEFW_RESULT_SUCCESS);
  ASSERT_TRUE(holder.WaitFor(1));
  // The worker is certainly still running here, because it cannot leave the receiver before the
  // semaphore is released.
  EXPECT_EQ(Start(fw, holder), OVEFW_RESULT_BUSY);
  EXPECT_EQ(fw.Terminate(), OVEFW_RESULT_BUSY);
  // The release has to come before End: End waits for the worker, and the worker waits for this.
  holder.release_.release();
  fw.End();
  // A single event shows that the refused second start was not carried out later.
  EXPECT_EQ(holder.Events(), std::vector<std::string>{"Initialize 0"});
  ASSERT_EQ(fw.Terminate(), OVEFW_RESULT_SUCCESS);
  ASSERT_TRUE(holder.WaitFor(2));
  fw.End();  // before the holder goes
}

TEST_F(Life, TerminateTellsEveryReceiverAndEmptiesTheList) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder primary;
  Recorder second;
  Recorder third;
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  EXPECT_EQ(fw.AddCallbackIF(nullptr), OVEFW_RESULT_INVALID_PARAM);
  EXPECT_EQ(fw.AddCallbackIF(&second), OVEFW_RESULT_SUCCESS);
  // The same receiver can be listed only once; the second attempt is refused, and the list below
  // still holds two entries.
  EXPECT_EQ(fw.AddCallbackIF(&second), OVEFW_RESULT_ALREADY_REGISTERED);
  EXPECT_EQ(fw.AddCallbackIF(&third), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(fw.GetAdditionalCallbackIFList().size(), 2u);
  EXPECT_TRUE(fw.IsCallbackNotification());

  ASSERT_EQ(fw.Terminate(), OVEFW_RESULT_SUCCESS);
  // The first receiver already has its initialise event, so its end is the second one; the added
  // receivers joined later and get only the end.
  ASSERT_TRUE(primary.WaitFor(2) && second.WaitFor(1) && third.WaitFor(1));
  fw.End();
  EXPECT_EQ(primary.Events().back(), "Terminate");
  EXPECT_EQ(second.Events(), std::vector<std::string>{"Terminate"});
  EXPECT_EQ(third.Events(), std::vector<std::string>{"Terminate"});
  EXPECT_TRUE(fw.GetAdditionalCallbackIFList().empty());
  EXPECT_FALSE(fw.IsCallbackNotification());
  // Everything is off again after the end, so a second end is refused like one before any start.
  EXPECT_EQ(fw.Terminate(), OVEFW_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(fw.AddCallbackIF(&second), OVEFW_RESULT_NOT_INITIALIZED);
}

TEST_F(Life, TerminatingReleasesTheSingleInstanceLockOfThisProcessOnly) {
  Install(kAllFiles);
  const fs::path lock(COVProcessStartCheck::LockFilePath(CEFWProcessCheck::kGuardName).View());
  // Writes the process number as raw bytes into the lock file, which makes the lock look as if
  // that process held it.
  const auto plant = [&](std::int32_t pid) {
    fs::create_directories(lock.parent_path());
    std::ofstream(lock, std::ios::binary).write(reinterpret_cast<const char*>(&pid), sizeof pid);
  };
  for (const bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "ours" : "another process's");
    COVEFW fw;
    Recorder receiver;
    ASSERT_EQ(Initialized(fw, receiver), "Initialize 0");
    // The file is planted after the start so that it cannot disturb the start-up itself. Process 1
    // stands for a holder other than this test.
    plant(ours ? static_cast<std::int32_t>(getpid()) : 1);
    ASSERT_EQ(fw.Terminate(), OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(2));
    fw.End();
    // Only a lock that carries this process's number is removed; one of another process must
    // survive the end.
    EXPECT_EQ(fs::exists(lock), !ours);
  }
  // The last round leaves the foreign lock file in place, so the test clears it away itself.
  fs::remove(lock);
}

TEST_F(Life, ReinitialisingTellsTheOldReceiversButDropsThem) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder primary;
  Recorder added;
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  ASSERT_EQ(fw.AddCallbackIF(&added), OVEFW_RESULT_SUCCESS);
  // Starting again without an end in between is allowed. The added receiver hears the result of
  // this start, but the list it was in is emptied and it would have to be added again.
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  ASSERT_TRUE(added.WaitFor(1));
  EXPECT_EQ(added.Events(), std::vector<std::string>{"Initialize 0"});
  EXPECT_TRUE(fw.GetAdditionalCallbackIFList().empty());
  EXPECT_TRUE(fw.IsCallbackNotification());
}

TEST_F(Life, AFailedInitialisationLeavesNothingOnAndIsToldToEveryone) {
  // The bad value is found only when the configuration is read, when parts of the start have
  // already been done. The queries below check that these were taken back, down to the root path.
  Install(kAllFiles, Configuration("<OVPCMaxType value=\"zz\"/>"));
  COVEFW fw;
  Recorder primary;
  EXPECT_EQ(Initialized(fw, primary), "Initialize 4");
  EXPECT_FALSE(fw.IsCallbackNotification());
  EXPECT_FALSE(fw.GetStringManager()->isInitialize());
  EXPECT_FALSE(fw.GetResourceManager()->isInitialize());
  EXPECT_EQ(fw.GetRootPath(), "");
}

TEST_F(Life, ARemovedReceiverGetsNothingMore) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder primary;
  Recorder stays;
  Recorder leaves;
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  ASSERT_EQ(fw.AddCallbackIF(&leaves), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(fw.AddCallbackIF(&stays), OVEFW_RESULT_SUCCESS);
  fw.RemoveCallbackIF(&leaves);
  // The receiver given to Initialize is held apart from the list of added ones, so this call
  // cannot switch it off, and it still gets both reports below.
  fw.RemoveCallbackIF(&primary);  // not in the list: nothing happens
  fw.OnInternalError(OVEFW_ERROR_PROCEDURE);
  fw.SetCallbackNotification(false);
  // A report made while notification is off is dropped and not kept for later: 1003 is absent from
  // the lists below, which hold only 1002 and 1001.
  fw.OnInternalError(OVEFW_ERROR_OTHER);
  fw.SetCallbackNotification(true);
  fw.OnInternalError(OVEFW_ERROR_NOT_FOUND);
  EXPECT_EQ(primary.Events(), (std::vector<std::string>{"Initialize 0", "InternalError 1002", "InternalError 1001"}));
  EXPECT_EQ(stays.Events(), (std::vector<std::string>{"InternalError 1002", "InternalError 1001"}));
  EXPECT_TRUE(leaves.Events().empty());
}

// A configuration stream that does something first whenever it is opened for reading, on the framework's worker.
class HookedStream : public COVMemoryStream {
 public:
  explicit HookedStream(const std::string& text) {
    // The qualified calls go straight to the memory stream, past the hook. Closing it at the end
    // leaves the text ready for the framework to open for reading.
    COVMemoryStream::Open(OPEN_MODE_WRITE);
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
    Close();
  }
  void Open(_OV_OPEN_MODES mode) override {
    // The hook runs before the stream opens, and an unset one is skipped, because calling an empty
    // std::function would throw.
    if (mode == OPEN_MODE_READ && onRead) onRead();
    COVMemoryStream::Open(mode);
  }
  std::function<void()> onRead;
};

TEST_F(Life, AReceiverRemovedWhileAJobRunsGetsNothingFromIt) {
  Install(kAllFiles);
  // Declared before the framework, so that the stream is destroyed after the object that reads
  // from it.
  HookedStream configuration(Configuration(""));
  COVEFW fw;
  Recorder primary;
  Recorder leaving;
  Recorder staying;
  // The hook is still empty here, so this first start runs undisturbed and only the second one
  // meets the removal.
  ASSERT_EQ(Initialized(fw, primary, &configuration), "Initialize 0");
  ASSERT_EQ(fw.AddCallbackIF(&leaving), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(fw.AddCallbackIF(&staying), OVEFW_RESULT_SUCCESS);
  // The second initialisation took its copy of the receivers before it reads the configuration; one of them goes
  // while it reads, and is not told the end of it.
  configuration.onRead = [&] { fw.RemoveCallbackIF(&leaving); };
  ASSERT_EQ(Initialized(fw, primary, &configuration), "Initialize 0");
  ASSERT_TRUE(staying.WaitFor(1));
  EXPECT_EQ(staying.Events(), std::vector<std::string>{"Initialize 0"});
  EXPECT_TRUE(leaving.Events().empty());
}

// A receiver that fails at every call.
class Thrower : public Recorder {
 public:
  // The two calls fail in different ways, with a standard exception thrown by value and with a
  // framework exception thrown as a pointer. The caller has to absorb both kinds to reach the next
  // receiver.
  void OnInternalError(_OVEFW_ERROR) override { throw std::runtime_error("receiver failed"); }
  void OnTerminate() override { throw new EOVUnexpectedException("test", "Thrower", 1); }
};

TEST_F(Life, AFailingReceiverDoesNotKeepTheOthersFromTheirCall) {
  Install(kAllFiles);
  COVEFW fw;
  Thrower primary;
  Recorder after;
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  ASSERT_EQ(fw.AddCallbackIF(&after), OVEFW_RESULT_SUCCESS);
  fw.OnInternalError(OVEFW_ERROR_OTHER);
  ASSERT_EQ(fw.Terminate(), OVEFW_RESULT_SUCCESS);
  // The added receiver comes after the failing one, so both of its events prove that the delivery
  // went on.
  ASSERT_TRUE(after.WaitFor(2));
  fw.End();
  EXPECT_EQ(after.Events(), (std::vector<std::string>{"InternalError 1003", "Terminate"}));
}

TEST_F(Life, ReceiversComeAndGoWhileReportsAreDelivered) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder primary;
  ASSERT_EQ(Initialized(fw, primary), "Initialize 0");
  constexpr int kReports = 300;
  Recorder steady;
  ASSERT_EQ(fw.AddCallbackIF(&steady), OVEFW_RESULT_SUCCESS);
  std::atomic<bool> done = false;
  std::thread churn([&] {
    while (!done) {
      // Lives for a single round of the loop, so removing it must not return while a report to it
      // is still being delivered.
      Recorder passing;
      fw.AddCallbackIF(&passing);
      fw.RemoveCallbackIF(&passing);  // once it returns, `passing` may go
    }
  });
  for (int i = 0; i < kReports; ++i) fw.OnInternalError(OVEFW_ERROR_OTHER);
  // The thread is stopped and joined before anything is compared, and also because it uses objects
  // that end with this test.
  done = true;
  churn.join();
  // The first receiver has its initialise event and 300 reports, 301 in all; the added one missed
  // the start and has exactly 300. Neither may lose or repeat a report while the list changes.
  EXPECT_EQ(primary.Events().size(), 1u + kReports);
  EXPECT_EQ(steady.Events().size(), static_cast<std::size_t>(kReports));
}

TEST_F(Life, DestroyingTheObjectWhileItInitialisesWaitsForTheWorker) {
  Install(kAllFiles);
  Recorder receiver;
  {
    // The receiver is declared outside this block and so outlives the framework, whose destructor
    // still has to let the worker report to it.
    COVEFW fw;
    ASSERT_EQ(Start(fw, receiver), OVEFW_RESULT_SUCCESS);
  }
  // No wait is needed: once the destructor has returned, the event must be there. It also shows
  // that the start was finished and not broken off.
  EXPECT_EQ(receiver.Events(), std::vector<std::string>{"Initialize 0"});
}

TEST_F(Life, TheStringManagerServesWhenTheHostGivesNoProvider) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder receiver;
  EXPECT_EQ(fw.GetString("X"), "X");
  EXPECT_EQ(fw.GetLangCode(), "");
  ASSERT_EQ(Initialized(fw, receiver), "Initialize 0");
  // An unknown id comes back as itself after the start as well, just as it did before.
  EXPECT_EQ(fw.GetString("LBL_UNKNOWN"), "LBL_UNKNOWN");
  EXPECT_EQ(fw.GetResourceFilePath("FIREWALL_IMAGE"), "FIREWALL_IMAGE");
  EXPECT_EQ(fw.GetHelpFilePath("HELP_TOP"), "HELP_TOP");
  EXPECT_TRUE(fw.GetResourceManager()->isInitialize());
}

// A host's string provider: a table of texts, the key itself for the rest.
class Provider : public IOVEFWStringProviderIF {
 public:
  // Answers the key for a text it does not have, in the same way as the framework's own string
  // table.
  COVString GetString(const char* key) const override {
    const auto found = texts.find(key);
    return found != texts.end() ? COVString(found->second.c_str()) : COVString(key);
  }
  COVString GetLangCode() const override { return "he"; }
  bool IsRightToLeftLanguage() const override { return true; }
  // Each product has two names, one for "%PRODUCT%" and a lower-case one under the same key with
  // "_S" for "%product%". The mixed form "%Product%" is there to show that only these two
  // spellings are replaced.
  std::map<std::string, std::string> texts = {{"MSG_SETUP", "Set up %PRODUCT% (%product%), not %Product%"},
                                              {"LBL_PRINTER", "Printer"},
                                              {"LBL_PRINTER_S", "printer"},
                                              {"LBL_SCANNER", "Scanner"},
                                              {"LBL_SCANNER_S", "scanner"}};
};

TEST_F(Life, TextsComeFromTheHostsProviderWithTheProductPutIn) {
  Install(kAllFiles);
  for (const bool scanner : {false, true}) {
    SCOPED_TRACE(scanner ? "scanner" : "printer");
    COVEFW fw;
    Recorder receiver;
    Provider provider;
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, OVEFW_PRODUCTTYPE_NONE,
                            &receiver, &provider, nullptr, nullptr, nullptr, nullptr, nullptr, 0, scanner),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    ASSERT_EQ(receiver.Events().back(), "Initialize 0");
    EXPECT_EQ(fw.GetStringEx("MSG_SETUP"),
              scanner ? "Set up Scanner (scanner), not %Product%" : "Set up Printer (printer), not %Product%");
    // The plain query hands over the provider's text unchanged; only GetStringEx fills in the
    // product.
    EXPECT_EQ(fw.GetString("MSG_SETUP"), "Set up %PRODUCT% (%product%), not %Product%");
    EXPECT_EQ(fw.GetStringEx("MSG_ABSENT"), "MSG_ABSENT");
    EXPECT_EQ(fw.GetLangCode(), "he");
    EXPECT_TRUE(fw.IsRightToLeftLanguage());
  }
}

TEST_F(Life, ChoosingADeviceThatIsNotThereAnswersItsCode) {
  Install(kAllFiles);
  COVEFW fw;
  Recorder receiver;
  EXPECT_EQ(fw.SetTargetNIFInfo("00:11:22:33:44:55"), OVEFW_RESULT_NOT_INITIALIZED);
  ASSERT_EQ(Initialized(fw, receiver), "Initialize 0");
  // The state is checked first, then the argument and then the list, so each refusal has its own
  // code. After a refused choice no device is set.
  EXPECT_EQ(fw.SetTargetNIFInfo(nullptr), OVEFW_RESULT_INVALID_PARAM);
  EXPECT_EQ(fw.SetTargetNIFInfo("00:11:22:33:44:55"), OVEFW_RESULT_NOT_IN_LIST);
  EXPECT_EQ(fw.GetTargetNIFInfo(), nullptr);
  EXPECT_EQ(fw.GetTargetNIFInfoMACAddress(), "");
}

TEST_F(Life, TheDeviceInformationSetsTheDisplayFilterInEasyModeOnly) {
  Install(kAllFiles);
  const fs::path file = Settings() / "device.xml";
  Write(file,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><DInfo ovs_sf=\"1\" ovs_dm=\"false\" mn=\"Sim Network\" "
        "ht=\"1A\"/>");
  // Both rounds read the same file, so the mode alone decides whether its model name and hardware
  // type become the filter.
  for (const _OVEFW_APPMODE mode : {OVEFW_APPMODE_EASY, OVEFW_APPMODE_ADVANCED}) {
    SCOPED_TRACE(mode);
    COVEFW fw;
    Recorder receiver;
    ASSERT_EQ(fw.Initialize(mode, OVEFW_CONNECTIONMODE_WIRELESS_LAN, nullptr, OVEFW_PRODUCTTYPE_NONE, &receiver,
                            nullptr, nullptr, nullptr, file.c_str(), nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    ASSERT_EQ(receiver.Events().back(), "Initialize 0");
    COVEFWDeviceFilterInfo filter;
    fw.GetDisplayDeviceFilter(filter);
    EXPECT_EQ(filter.GetModelnameFilter(), mode == OVEFW_APPMODE_EASY ? "Sim Network" : "");
    EXPECT_EQ(filter.GetHardwareTypeFilter(), mode == OVEFW_APPMODE_EASY ? "1A" : "");
    // The file gives no address, so this part of the filter stays empty in either mode.
    EXPECT_EQ(filter.GetMACAddressFilter(), "");
  }
}

TEST_F(Life, ACablelessStartNeedsTheHardwareTypeFilterOfItsDeviceInformation) {
  Install(kAllFiles);
  struct Case {
    const char* attributes;
    _OVEFW_RESULT result;
  };
  // Both attributes are needed: "ht" names the hardware type and "hw" has to be "true". Leaving
  // out the one or switching off the other gives the same refusal.
  const Case cases[] = {
      {"mn=\"Sim Network\" ht=\"1A\" hw=\"true\"", OVEFW_RESULT_SUCCESS},
      {"mn=\"Sim Network\" hw=\"true\"", OVEFW_RESULT_NOT_SUPPORTED},  // no hardware type to look for
      {"mn=\"Sim Network\" ht=\"1A\" hw=\"false\"", OVEFW_RESULT_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const fs::path file = Settings() / "device.xml";
    Write(file, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><DInfo ovs_sf=\"0\" ovs_dm=\"false\" ") +
                    c.attributes + "/>");
    COVEFW fw;
    Recorder receiver;
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_CABLELESS, nullptr, OVEFW_PRODUCTTYPE_NONE,
                            &receiver, nullptr, nullptr, nullptr, file.c_str(), nullptr, nullptr, 0, false),
              OVEFW_RESULT_SUCCESS);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    // The start succeeds in each of the cases, even without a usable filter; the refusal comes
    // only from the question below.
    ASSERT_EQ(receiver.Events().back(), "Initialize 0");
    // Asked before any discovery, as the wizard asks it when it starts.
    EXPECT_EQ(fw.CheckStartOption(), c.result);
  }
}

}  // namespace
