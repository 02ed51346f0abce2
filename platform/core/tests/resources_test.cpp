#include "platform/core/api/resources.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/core/api/layouts.h"
#include "platform/core/tests/helpers.h"

namespace platform {
namespace {

ResFileRef NewFile(const std::string& name, const std::vector<Resource>& resources = {}) {
  EXPECT_EQ(CreateResFile(InHome(name), 'oStW', 'Pref'), kNoErr);
  const ResFileRef file = *OpenResFile(InHome(name));
  for (const Resource& resource : resources) EXPECT_EQ(WriteResource(file, resource), kNoErr);
  return file;
}

Result<ResourceMap> Stored(const std::string& name) { return ResourceMap::Parse(*ReadFile(InHome(name))); }

template <class Work>
pid_t InChild(Work work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  return child;
}

TEST(Resources, AreReplacedRemovedAndKept) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("prefs", {{'ScMi', 1, "one", {1}}, {'ScMi', 2, "", {2}}, {'ScIo', 1, "", {}}});
  const ResFileRef again = *OpenResFile(InHome("prefs"));
  EXPECT_EQ(WriteResource(file, {'ScMi', 1, "new", {7, 7}}), kNoErr);
  EXPECT_EQ(RemoveResource(file, 'ScMi', 2), kNoErr);
  EXPECT_EQ(RemoveResource(file, 'ScMi', 2), kResourceNotFound);
  EXPECT_EQ(ReadResources(again, 'ScMi'), (std::vector<Resource>{{'ScMi', 1, "new", {7, 7}}}));

  CloseResFile(file);
  EXPECT_EQ(WriteResource(file, {'ScMi', 3}), kResFileNotOpen);
  EXPECT_EQ(CreateResFile(InHome("prefs"), 'oStW', 'Pref'), kDuplicateName);
  EXPECT_EQ(*Stored("prefs"), (ResourceMap{'Pref', 'oStW', {{'ScMi', 1, "new", {7, 7}}, {'ScIo', 1, "", {}}}}));
  EXPECT_EQ(OpenResFile(InHome("missing")).error, kFileNotFound);
}

TEST(Resources, OfOneTypeAreReplacedInOneSave) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("set", {{'TONU', 1, "", {1}}, {'ScIo', 1, "", {9}}, {'TONU', 2, "", {2}}});
  EXPECT_EQ(ReplaceResources(file, 'TONU', {{'TONU', 7, "", {7}}, {'TONU', 8, "", {8}}}), kNoErr);
  EXPECT_EQ(Stored("set")->resources,
            (std::vector<Resource>{{'ScIo', 1, "", {9}}, {'TONU', 7, "", {7}}, {'TONU', 8, "", {8}}}));
  EXPECT_EQ(ReplaceResources(file, 'TONU', {{'ScIo', 2}}), kBadParameter);
  EXPECT_EQ(ReplaceResources(file, 'TONU', {}), kNoErr);
  EXPECT_EQ(Stored("set")->resources, (std::vector<Resource>{{'ScIo', 1, "", {9}}}));
  CloseResFile(file);
  EXPECT_EQ(ReplaceResources(file, 'TONU', {}), kResFileNotOpen);
}

TEST(Resources, AreLookedUpFromTheCurrentFileBackwards) {
  const test::OwnHome ownHome;
  const ResFileRef older = NewFile("older", {{'BOTH', 1, "", {1}}, {'OLD ', 1}});
  const ResFileRef newer = NewFile("newer", {{'BOTH', 1, "", {2}}, {'NEW ', 1}});
  EXPECT_EQ(*GetResource('BOTH', 1), Bytes{2});
  EXPECT_TRUE(GetResource('OLD ', 1));
  EXPECT_EQ(ReadResource(newer, 'OLD ', 1).error, kResourceNotFound);
  {
    const ResFileGuard outer(older);
    {
      const ResFileGuard inner(newer);
      EXPECT_EQ(CurResFile(), newer);
    }
    const ResFileGuard none(kNoResFile);
    EXPECT_EQ(*GetResource('BOTH', 1), Bytes{1});
    EXPECT_EQ(GetResource('NEW ', 1).error, kResourceNotFound);
  }
  EXPECT_EQ(CurResFile(), newer);
  NewFile("newest");
  UseResFile(newer);
  CloseResFile(newer);
  EXPECT_EQ(CurResFile(), older);
}

TEST(Resources, StringListsAndLayoutsAreBounded) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("text", {{'STR#', 1, "", {0, 2, 1, 'a', 0}},
                                           {'STR#', 2, "", {0, 1, 9, 'a'}},
                                           {'DITL', 1, "", {0xFF, 0xFF, 1}},
                                           {'CNTL', 1, "", Encode(ControlLayout{.kind = ControlKind{99}})}});
  EXPECT_EQ(*GetIndString(1, 1), "a");
  EXPECT_TRUE(ReadIndString(file, 1, 2));
  for (const int index : {-1, 0, 3}) EXPECT_EQ(GetIndString(1, index).error, kResourceNotFound);
  EXPECT_EQ(GetIndString(2, 1).error, kDamagedFile);
  EXPECT_EQ(GetItemList(1).error, kDamagedFile);
  EXPECT_EQ(GetControlLayout(1).error, kDamagedFile);
}

TEST(Resources, PassThroughTheirFlipperBothWays) {
  const test::OwnHome ownHome;
  std::vector<bool> calls;
  const Flipper flipper = [](OSType, OSType, std::int16_t, void* data, std::size_t length, bool native, void* log) {
    if (length != 2) return OSStatus{kBadParameter};
    static_cast<std::vector<bool>*>(log)->push_back(native);
    std::swap(static_cast<char*>(data)[0], static_cast<char*>(data)[1]);
    return OSStatus{kNoErr};
  };
  InstallFlipper('WORD', flipper, &calls);
  EXPECT_EQ(GetFlipper('WORD'), flipper);

  const ResFileRef file = NewFile("flipped", {{'WORD', 1, "", {0x34, 0x12}}});
  EXPECT_EQ(Stored("flipped")->Find('WORD', 1)->data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(*GetResource('WORD', 1), (Bytes{0x34, 0x12}));
  EXPECT_EQ(calls, (std::vector{true, false}));
  EXPECT_EQ(WriteResource(file, {'WORD', 1, "", {1}}), kBadParameter);
  InstallFlipper('WORD', nullptr);
  EXPECT_EQ(*GetResource('WORD', 1), (Bytes{0x12, 0x34}));
}

TEST(Resources, EveryTruncationAndEveryChangedBitIsRefused) {
  const test::OwnHome ownHome;
  const Bytes whole = ResourceMap{.resources = {{'ScIo', 1000, "Settings", Bytes(9, 1)}, {'ScUn', -1}}}.Serialize();
  ASSERT_TRUE(ResourceMap::Parse(whole));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(ResourceMap::Parse(Bytes(whole.begin(), whole.begin() + i)).error, kDamagedFile) << i;
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = whole;
      changed[i] ^= 1 << bit;
      EXPECT_EQ(ResourceMap::Parse(changed).error, kDamagedFile) << i;
    }
  }
}

TEST(Resources, ADamagedFileIsLeftAlone) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("damaged");
  ASSERT_EQ(SaveFile(InHome("damaged"), AsBytes("OLRF and rubbish")), kNoErr);
  const Result<ResFileRef> reopened = OpenResFile(InHome("damaged"));
  EXPECT_EQ(reopened.error, kDamagedFile);
  EXPECT_EQ(*reopened, kNoResFile);
  EXPECT_EQ(WriteResource(file, {'ScIo', 1}), kDamagedFile);
  EXPECT_EQ(CreateResFile(InHome("damaged"), 'oStW', 'Pref'), kDuplicateName);
  EXPECT_EQ(TextOf(InHome("damaged")), "OLRF and rubbish");
}

TEST(Resources, AKillWhileSavingLeavesTheOldFileOrTheNew) {
  const test::OwnHome ownHome;
  constexpr std::size_t kSize = 1 << 18;
  const ResFileRef file = NewFile("killed", {{'DATA', 1, "", Bytes(kSize, 0)}});
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = InChild([&] {
      for (std::uint8_t fill = 1; WriteResource(file, {'DATA', 1, "", Bytes(kSize, fill)}) == kNoErr;) ++fill;
      return 1;
    });
    usleep(1000 + round * 250);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Result<ResourceMap> map = Stored("killed");
    ASSERT_TRUE(map) << "round " << round;
    const Bytes& data = map->Find('DATA', 1)->data;
    ASSERT_TRUE(data == Bytes(kSize, data.at(0)));
  }
}

TEST(Resources, WritersInSeveralProcessesLoseNothing) {
  const test::OwnHome ownHome;
  constexpr std::int16_t kEach = 10;
  const ResFileRef file = NewFile("shared");
  std::vector<pid_t> writers;
  for (const OSType type : {'ONE ', 'TWO ', 'TRI '}) {
    writers.push_back(InChild([&] {
      for (std::int16_t id = 0; id < kEach; ++id) WriteResource(file, {type, id});
      return 0;
    }));
  }
  for (const pid_t writer : writers) waitpid(writer, nullptr, 0);
  EXPECT_EQ(Stored("shared")->resources.size(), writers.size() * kEach);
}

}  // namespace
}  // namespace platform
