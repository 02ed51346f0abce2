// Every capability that Sim Office lists, asked through the source manager, as a host that knows none of them would.
#include <cstring>
#include <map>
#include <set>

#include "companions/scan/api/host.h"
#include "scan/twain/api/ol_twain.h"
#include "tests/main_road/desk.h"

using twain::Outcome;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A container as a host receives it.
struct Container {
  Outcome outcome;
  TW_UINT16 shape = 0;
  Bytes bytes;

  TW_UINT16 ItemType() const { return At<TW_UINT16>(0); }
  template <typename T>
  T At(std::size_t offset) const {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  Bytes Slice(std::size_t offset, std::size_t size) const {
    if (offset + size > bytes.size()) return {};
    return {bytes.begin() + offset, bytes.begin() + offset + size};
  }
};

std::size_t ItemSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR128: return sizeof(TW_STR128);
    default: return 0;
  }
}

// The current item that MSG_GET's container holds; empty for an array, which has none.
Bytes CurrentOf(const Container& all) {
  const std::size_t size = ItemSize(all.ItemType());
  switch (all.shape) {
    case TWON_ONEVALUE: return all.Slice(offsetof(TW_ONEVALUE, Item), size);
    case TWON_RANGE: return all.Slice(offsetof(TW_RANGE, CurrentValue), size);
    case TWON_ENUMERATION: {
      const auto count = all.At<TW_UINT32>(offsetof(TW_ENUMERATION, NumItems));
      const auto current = all.At<TW_UINT32>(offsetof(TW_ENUMERATION, CurrentIndex));
      EXPECT_LT(current, count);
      EXPECT_LT(all.At<TW_UINT32>(offsetof(TW_ENUMERATION, DefaultIndex)), count);
      EXPECT_GE(all.bytes.size(), offsetof(TW_ENUMERATION, ItemList) + count * size);
      return all.Slice(offsetof(TW_ENUMERATION, ItemList) + current * size, size);
    }
    default: return {};
  }
}

class Capabilities : public Desk {
 protected:
  Container Ask(TW_UINT16 id, TW_UINT16 msg) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    const Outcome outcome = host.Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap);
    const platform::OwnedHandle container(cap.hContainer);
    return {outcome, cap.ConType, {container.Bytes().begin(), container.Bytes().end()}};
  }

  // The item of a one-value answer, or nothing when the message is refused as not for this capability.
  std::optional<Bytes> OneValue(TW_UINT16 id, TW_UINT16 msg, TW_UINT16 type) {
    const Container answer = Ask(id, msg);
    if (answer.outcome == Outcome{TWRC_FAILURE, TWCC_CAPBADOPERATION}) return std::nullopt;
    EXPECT_EQ(answer.outcome, Outcome{}) << "message " << msg;
    EXPECT_EQ(answer.shape, TWON_ONEVALUE) << "message " << msg;
    EXPECT_EQ(answer.ItemType(), type) << "message " << msg;
    return answer.Slice(offsetof(TW_ONEVALUE, Item), ItemSize(type));
  }

  Outcome Send(TW_UINT16 id, TW_UINT16 shape, const Bytes& bytes) {
    const platform::OwnedHandle container(platform::NewHandleFrom(bytes));
    TW_CAPABILITY cap{id, shape, container.Get()};
    return host.Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
  }
  Outcome SetOneValue(TW_UINT16 id, TW_UINT16 type, Bytes item) {
    item.resize(std::max<std::size_t>(item.size(), 4));
    Bytes bytes{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), 0, 0};
    bytes.insert(bytes.end(), item.begin(), item.end());
    return Send(id, TWON_ONEVALUE, bytes);
  }

  twain::Host host{"Test host"};
};

// What Sim Office refuses, and why.
const std::map<TW_UINT16, TW_UINT16> kRefusedGet = {
    {CAP_OLPROGRESS, TWCC_CAPBADOPERATION},         // a callback address, which is only ever set
    {CAP_OLHOLDERTYPE, TWCC_BADVALUE},              // no film holders to choose from,
    {CAP_OLFILMSIZE, TWCC_BADVALUE},                // nor film sizes
    {CAP_OLPOSSIBLEMAXFRAME, TWCC_CAPUNSUPPORTED},  // a feeder's, and the glass is chosen
    {CAP_OLVBISUPPORT, TWCC_CAPBADOPERATION},       // no multi-pass correction
};
const std::map<TW_UINT16, TW_UINT16> kRefusedSet = {
    {CAP_OLSTARTBUTTONENABLED, TWCC_BADVALUE},  // Sim Office's start button cannot be set from a host
    {CAP_OLVARTOREFRESOLUTION, TWCC_BADPROTOCOL},
    {CAP_OLVARTOFILMRESOLUTION, TWCC_BADPROTOCOL},
};

TEST_F(Capabilities, EveryOneAgreesWithItselfAcrossTheSuite) {
  ASSERT_TRUE(host.Open("Sim Office"));
  const Container supported = Ask(CAP_SUPPORTEDCAPS, MSG_GET);
  // The source lists them as an enumeration.
  ASSERT_EQ(supported.shape, TWON_ENUMERATION);
  const auto count = supported.At<TW_UINT32>(offsetof(TW_ENUMERATION, NumItems));
  ASSERT_GT(count, 50u);

  std::set<TW_UINT16> seen;
  int walked = 0;  // through set and reset
  for (TW_UINT32 i = 0; i < count; ++i) {
    const auto id = supported.At<TW_UINT16>(offsetof(TW_ENUMERATION, ItemList) + 2 * i);
    SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << id);
    EXPECT_TRUE(seen.insert(id).second) << "listed twice";

    const Container all = Ask(id, MSG_GET);
    if (all.outcome == Outcome{TWRC_FAILURE, TWCC_BADCAP}) continue;  // listed, but not for this model
    if (const auto refused = kRefusedGet.find(id); refused != kRefusedGet.end()) {
      EXPECT_EQ(all.outcome, (Outcome{TWRC_FAILURE, refused->second}));
      continue;
    }
    ASSERT_EQ(all.outcome, Outcome{});
    const TW_UINT16 type = all.ItemType();
    ASSERT_NE(ItemSize(type), 0u) << "item type " << type;

    const auto refusedSet = kRefusedSet.find(id);
    const auto expectRefused = [&](const Outcome& set) { EXPECT_EQ(set, (Outcome{TWRC_FAILURE, refusedSet->second})); };
    if (all.shape == TWON_ARRAY) {
      // A list has no current value; what it answers can be sent back.
      const Outcome back = Send(id, TWON_ARRAY, all.bytes);
      if (refusedSet != kRefusedSet.end())
        expectRefused(back);
      else  // a warning that only the first of several filters counts
        EXPECT_TRUE(back == Outcome{} || back == Outcome{TWRC_CHECKSTATUS}) << back.code;
      EXPECT_EQ(Ask(id, MSG_GET).bytes, all.bytes);
      continue;
    }

    const Bytes current = CurrentOf(all);
    const auto byCurrent = OneValue(id, MSG_GETCURRENT, type);
    const auto byDefault = OneValue(id, MSG_GETDEFAULT, type);
    if (byCurrent) {
      EXPECT_EQ(*byCurrent, current);
    }

    const Outcome same = SetOneValue(id, type, current);
    if (refusedSet != kRefusedSet.end()) {
      expectRefused(same);
      continue;
    }
    // A fact of the scanner, or a choice that this model does not offer.
    if (same.condition == TWCC_CAPBADOPERATION || same.condition == TWCC_BADCAP) {
      EXPECT_EQ(Ask(id, MSG_RESET).outcome, same);
      continue;
    }
    EXPECT_EQ(same, Outcome{});
    EXPECT_EQ(CurrentOf(Ask(id, MSG_GET)), current) << "a value set again is kept";
    EXPECT_EQ(SetOneValue(id, TWTY_STR255, current), (Outcome{TWRC_FAILURE, TWCC_BADVALUE}));
    EXPECT_EQ(Send(id, TWON_ONEVALUE, Bytes{static_cast<std::uint8_t>(type), 0}),
              (Outcome{TWRC_FAILURE, TWCC_BADVALUE}))
        << "a container too short for its item";
    EXPECT_EQ(CurrentOf(Ask(id, MSG_GET)), current) << "a refused value changes nothing";

    EXPECT_EQ(Ask(id, MSG_RESET).outcome, Outcome{});
    ++walked;
    if (byDefault) {
      EXPECT_EQ(CurrentOf(Ask(id, MSG_GET)), *byDefault) << "reset gives the default";
    }
  }
  EXPECT_TRUE(seen.contains(ICAP_XRESOLUTION) && seen.contains(CAP_OLQUIETMODE));
  EXPECT_GT(walked, 50);
}

}  // namespace
