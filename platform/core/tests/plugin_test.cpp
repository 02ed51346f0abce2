/*
 * Tests the parsing of Uuids and the way a plug-in bundle's factories are listed, called and
 * refused, against a sample bundle that the tests load. Each plug-in test opens the bundle anew
 * through Sample and stops if that fails. Instances are checked through a counter that the bundle
 * itself exports, so a leaked or wrongly made one shows.
 */
#include "platform/core/api/plugin.h"

#include <gtest/gtest.h>

#include "platform/core/tests/helpers.h"

namespace platform {
namespace {

const Uuid kType = *Uuid::Parse("3C9E1F20-1111-4A2B-8C3D-4E5F60718293");
const Uuid kOtherType = *Uuid::Parse("3C9E1F20-2222-4A2B-8C3D-4E5F60718293");
const Uuid kCounting = *Uuid::Parse("7A1F0001-0000-4000-8000-00000000000A");
const Uuid kEmpty = *Uuid::Parse("7A1F0002-0000-4000-8000-00000000000B");
const Uuid kUnnamed = *Uuid::Parse("7A1F0003-0000-4000-8000-00000000000C");
const Uuid kNoExport = *Uuid::Parse("7A1F0004-0000-4000-8000-00000000000D");
const Uuid kCounterInterface = *Uuid::Parse("5E1B0C2A-7D34-4F60-9A1E-2C4B6D8F0A13");

std::unique_ptr<PlugIn> Sample() { return PlugIn::Create(test::TestBundle("Sample.plugin")); }

// Either case is read, but Text gives upper case. The bytes keep the order of the text: the first
// pair, 0a, is bytes[0] and the last, 1E, is bytes[15].
TEST(Uuid, ParsesOnlyItsOneForm) {
  const auto parsed = Uuid::Parse("0a4ea960-53B8-11D6-9E3D-003065F95C1E");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Text(), "0A4EA960-53B8-11D6-9E3D-003065F95C1E");
  EXPECT_EQ(parsed->bytes[0], 0x0A);
  EXPECT_EQ(parsed->bytes[15], 0x1E);
  EXPECT_EQ(*Uuid::Parse("00000000-0000-0000-C000-000000000046"), kIUnknownUuid);
  // Among these are a digit too few and one too many, and texts of the right 36 characters with a
  // hyphen missing, a hyphen one place early or a G for a digit.
  for (const char* bad : {"", "0A4EA960-53B8-11D6-9E3D-003065F95C1", "0A4EA960-53B8-11D6-9E3D-003065F95C1E0",
                          "0A4EA96053B8-11D6-9E3D-003065F95C1E0", "0A4EA960-53B8-11D6-9E3D-003065F95C1G",
                          "{A4EA960-53B8-11D6-9E3D-003065F95C1E}", "0A4EA960-53B-811D6-9E3D-003065F95C1E"}) {
    EXPECT_FALSE(Uuid::Parse(bad)) << bad;
  }
}

// The list keeps its order and goes by the name given, not by whether the export exists: kNoExport
// is listed here, though creating through it gives null in the next test.
TEST(PlugIn, FindsTheFactoriesOfATypeThatNameAnExport) {
  EXPECT_EQ(PlugIn::Create(test::TestBundle("NoSuch.plugin")), nullptr);
  const auto plugIn = Sample();
  ASSERT_TRUE(plugIn);
  // The type lists an unnamed factory first and the counting one twice: neither shows.
  EXPECT_EQ(plugIn->FactoriesForType(kType), (std::vector<Uuid>{kCounting, kEmpty, kNoExport}));
  EXPECT_TRUE(plugIn->FactoriesForType(kOtherType).empty());
}

TEST(PlugIn, MakesInstancesOnlyThroughTheTypesFactories) {
  const auto plugIn = Sample();
  ASSERT_TRUE(plugIn);
  int (*living)() = nullptr;
  ASSERT_TRUE(plugIn->GetBundle().Bind("LivingInstances", living));
  EXPECT_EQ(plugIn->CreateInstance(kEmpty, kType), nullptr);
  EXPECT_EQ(plugIn->CreateInstance(kNoExport, kType), nullptr);
  EXPECT_EQ(plugIn->CreateInstance(kUnnamed, kType), nullptr);
  // kCounting does make instances of kType, so only the type asked for can be the cause of this
  // refusal.
  EXPECT_EQ(plugIn->CreateInstance(kCounting, kOtherType), nullptr);
  EXPECT_EQ(living(), 0);

  // An instance is a pointer to a pointer to its function table, so each call goes through
  // *instance and passes instance itself along.
  auto** instance = static_cast<IUnknownVTbl**>(plugIn->CreateInstance(kCounting, kType));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(living(), 1);
  void* counter = nullptr;
  // Success takes a second reference, which is why the first Release below leaves 1 and the second
  // leaves 0 and ends the instance.
  EXPECT_EQ((*instance)->QueryInterface(instance, kCounterInterface, &counter), 0);
  EXPECT_EQ(counter, instance);
  // Starts out non-null, so that the null found afterwards must have been stored by the refusing
  // call.
  void* none = &counter;
  EXPECT_EQ((*instance)->QueryInterface(instance, kType, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ((*instance)->Release(instance), 1u);
  EXPECT_EQ((*instance)->Release(instance), 0u);
  EXPECT_EQ(living(), 0);
}

TEST(PlugIn, FindsAClassByItsName) {
  const auto plugIn = Sample();
  ASSERT_TRUE(plugIn);
  const char* (*create)() = nullptr;
  ASSERT_TRUE(BindClass(plugIn->GetBundle(), "Sample", create));
  EXPECT_STREQ(create(), "sample");
  EXPECT_FALSE(BindClass(plugIn->GetBundle(), "Missing", create));
}

}  // namespace
}  // namespace platform
