#include "printer/xio/api/snmp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/api/clock.h"

namespace printer::xio {
namespace {

using platform::PropertyList;

struct Reply {
  Reply(const std::vector<std::int32_t>& arcs, std::string_view value, const char* text = nullptr) {
    binding = std::make_unique<SnmpBinding>();
    binding->name.count = static_cast<std::int32_t>(arcs.size());
    std::copy(arcs.begin(), arcs.end(), binding->name.subIds);
    binding->name.text = text;
    binding->valueType = kSnmpOctetString;
    binding->valueLength = static_cast<std::int32_t>(value.size());
    std::memcpy(binding->value, value.data(), value.size());
    pack = std::make_unique<SnmpPack>();
    pack->version = 0;
    pack->pduType = kPduGetResponse;
    pack->requestId = 77;
    pack->bindingCount = 1;
    pack->bindings[0] = binding.get();
  }
  std::unique_ptr<SnmpBinding> binding;
  std::unique_ptr<SnmpPack> pack;
};

TEST(SnmpPack, ReadsTheFirstBindingWithinItsLimits) {
  Reply reply({1, 3, 6, 1, 4, 1}, "V1.0\xe9", "1.3.6.1.4.1");
  const auto parsed = ParseReplyData(reply.pack.get(), "1.3.6");
  ASSERT_TRUE(parsed);
  EXPECT_THAT(parsed->Find<std::string>("Request OID"), ::testing::Pointee(std::string("1.3.6")));
  EXPECT_THAT(parsed->Find<std::string>("PDUType"), ::testing::Pointee(std::string("GetResponce")));
  EXPECT_THAT(parsed->Find<std::string>("ErrorStatus"), ::testing::Pointee(std::string("noError(0)")));
  EXPECT_THAT(parsed->Find<std::int64_t>("RequestID"), ::testing::Pointee(77));
  EXPECT_THAT(parsed->Find<std::string>("Reply OID"), ::testing::Pointee(std::string("1.3.6.1.4.1")));
  EXPECT_THAT(parsed->Find<std::string>("ValueType"), ::testing::Pointee(std::string("OctetString")));
  EXPECT_THAT(parsed->Find<std::int64_t>("ValueLen"), ::testing::Pointee(5));
  EXPECT_THAT(parsed->Find<std::string>("ValueString"), ::testing::Pointee(std::string("V1.0\xc3\xa9")));
  EXPECT_EQ(ReplyOidFromSnmpPack(reply.pack.get()), "1.3.6.1.4.1");
  // Arcs of 2^31 and more fill the signed slots of the record as their two's complement, and read back unsigned.
  Reply wide({1, 3, INT32_MIN, -1, INT32_MAX}, "");
  EXPECT_EQ(ReplyOidFromSnmpPack(wide.pack.get()), "1.3.2147483648.4294967295.2147483647");

  // Counts and lengths beyond the record's room are cut to it; no binding reads as nothing.
  reply.pack->bindingCount = 5000;
  reply.binding->valueLength = 100000;
  reply.binding->name.count = -3;
  const auto clamped = ParseReplyData(reply.pack.get(), "1");
  ASSERT_TRUE(clamped);
  EXPECT_THAT(clamped->Find<std::int64_t>("BindingCount"), ::testing::Pointee(kSnmpMaxBindings));
  EXPECT_THAT(clamped->Find<std::int64_t>("ValueLen"), ::testing::Pointee(kSnmpMaxValueBytes));
  EXPECT_EQ(ReplyOidFromSnmpPack(reply.pack.get()), "");
  reply.binding->name.count = 100000;
  EXPECT_EQ(std::ranges::count(*ReplyOidFromSnmpPack(reply.pack.get()), '.'), kSnmpMaxSubIds - 1);
  for (const std::int32_t count : {0, -1}) {
    reply.pack->bindingCount = count;
    EXPECT_FALSE(ParseReplyData(reply.pack.get(), "1"));
    EXPECT_FALSE(ValueStringFromSnmpPack(reply.pack.get()));
    EXPECT_FALSE(ReplyOidFromSnmpPack(reply.pack.get()));
  }
  reply.pack->bindingCount = 1;
  reply.pack->bindings[0] = nullptr;
  EXPECT_FALSE(ParseReplyData(reply.pack.get(), "1"));
  EXPECT_FALSE(ParseReplyData(nullptr, "1"));
}

TEST(SnmpPack, NamesCodesOutsideItsTablesInHex) {
  EXPECT_EQ(ConvertStringTable(0xA5, kPduTypeNames), "0xA5");
  EXPECT_EQ(ConvertStringTable(0xA1, kPduTypeNames), "GetNextRequest");
  EXPECT_EQ(ConvertStringTable(6, kValueTypeNames), "ObjectIdentifier");
  EXPECT_EQ(ConvertStringTable(9, kErrorStatusNames), "0x9");
}

TEST(SnmpOid, FollowsInIdentifierOrder) {
  const std::tuple<const char*, const char*, bool> kCases[] = {
      {"1.3.6", "1.3.6.1", true}, {"1.3.6.1", "1.3.6.1", false}, {"1.3.6.2", "1.3.6.1", false},
      {"1.3.9", "1.3.10", true},  {"1.3.6", "1.3", false},       {"1.3.6", "1.3.x", false},
      {"1.3.6", "", false},       {"1.3.6", "1..3", false},      {"1.3.6", "1.3.7.", false}};
  for (const auto& [asked, reply, follows] : kCases) EXPECT_EQ(OidFollows(asked, reply), follows) << reply;
}

// A scanner's firmware table: name and value columns by row, as get-next walks them.
struct Table {
  std::map<std::string, std::pair<std::string, std::string>> next;  // asked -> (reply OID, value)
  int requests = 0;

  SnmpRequest Request() {
    return [this](const std::string& oid) -> std::optional<PropertyList> {
      ++requests;
      const auto found = next.find(oid);
      if (found == next.end()) return std::nullopt;
      PropertyList reply;
      reply.Set("Reply OID", PropertyList(found->second.first));
      reply.Set("ValueString", PropertyList(found->second.second));
      return reply;
    };
  }
  // Rows named in order; the value column holds "v<row>".
  static Table Of(const std::vector<std::string>& names) {
    Table table;
    std::string name = kFirmwareNameColumn, value = kFirmwareValueColumn;
    for (std::size_t row = 0; row < names.size(); ++row) {
      const std::string suffix = "." + std::to_string(row + 1);
      table.next[name] = {kFirmwareNameColumn + suffix, names[row]};
      table.next[value] = {kFirmwareValueColumn + suffix, "v" + std::to_string(row)};
      name = kFirmwareNameColumn + suffix;
      value = kFirmwareValueColumn + suffix;
    }
    table.next[name] = {"1.3.6.1.4.1.52113.9", "past"};
    return table;
  }
};

TEST(FirmwareTable, FindsTheFirmwareRowAndItsValue) {
  Table first = Table::Of({"Firmware", "Boot", "Engine"});
  EXPECT_EQ(IndexOfFirmwareUpdateInfo(first.Request()), 0);
  EXPECT_EQ(CopyScannerFirmwareVersion(first.Request()), "v0");

  Table fourth = Table::Of({"Boot", "Engine", "Panel", "Firmware"});
  EXPECT_EQ(CopyScannerFirmwareVersion(fourth.Request()), "v3");

  Table none = Table::Of({"Boot", "Engine"});
  EXPECT_FALSE(CopyScannerFirmwareVersion(none.Request()));
  EXPECT_EQ(none.requests, 3);

  // The value column ends before the row.
  Table shortValues = Table::Of({"Boot", "Engine", "Firmware"});
  shortValues.next.erase(std::string(kFirmwareValueColumn) + ".2");
  EXPECT_FALSE(CopyScannerFirmwareVersion(shortValues.Request()));

  // A real agent goes on past the value column's end, into the name column: that is no firmware version.
  Table past = Table::Of({"Boot", "Engine", "Firmware"});
  past.next[std::string(kFirmwareValueColumn) + ".1"] = {std::string(kFirmwareNameColumn) + ".1", "Boot"};
  EXPECT_FALSE(CopyScannerFirmwareVersion(past.Request()));
}

TEST(FirmwareTable, EndsAWalkThatDoesNotMoveOn) {
  // An agent that answers with the identifier asked, or an earlier one, would keep the walk going for ever.
  Table repeated = Table::Of({"Boot", "Engine", "Firmware"});
  const std::string second = std::string(kFirmwareNameColumn) + ".2";
  repeated.next[second] = {second, "Engine"};
  EXPECT_FALSE(IndexOfFirmwareUpdateInfo(repeated.Request()));
  EXPECT_EQ(repeated.requests, 3);

  Table backwards = Table::Of({"Boot", "Engine", "Firmware"});
  backwards.next[second] = {std::string(kFirmwareNameColumn) + ".1", "Engine"};
  EXPECT_FALSE(IndexOfFirmwareUpdateInfo(backwards.Request()));

  // A longer last arc passes the plain prefix test and the walk goes on.
  Table longer = Table::Of({"Boot"});
  const std::string wide = std::string(kFirmwareNameColumn) + "0.1";
  longer.next[std::string(kFirmwareNameColumn) + ".1"] = {wide, "Engine"};
  longer.next[wide] = {wide + ".5", "Firmware"};
  EXPECT_EQ(IndexOfFirmwareUpdateInfo(longer.Request()), 2);
}

// An agent that answers every get-next with one more row of the name column, never "Firmware".
SnmpRequest EndlessNames(int& requests, platform::Duration pause = {}) {
  return [&requests, pause](const std::string& oid) -> std::optional<PropertyList> {
    ++requests;
    if (pause > platform::Duration::zero()) platform::SleepFor(pause);
    const std::string column = kFirmwareNameColumn;
    const std::string row = oid == column ? "1" : std::to_string(std::stoll(oid.substr(column.size() + 1)) + 1);
    PropertyList reply;
    reply.Set("Reply OID", PropertyList(column + "." + row));
    reply.Set("ValueString", PropertyList("Row " + row));
    return reply;
  };
}

TEST(FirmwareTable, GivesUpAWalkThatNeverEnds) {
  int requests = 0;
  EXPECT_FALSE(IndexOfFirmwareUpdateInfo(EndlessNames(requests)));
  EXPECT_EQ(requests, kFirmwareWalkMaxRows);
  requests = 0;
  EXPECT_FALSE(CopyScannerFirmwareVersion(EndlessNames(requests)));
  EXPECT_EQ(requests, kFirmwareWalkMaxRows);

  // A slow agent is given up on time, long before the row bound: each answer takes a tenth of the walk's time.
  platform::SetClockSpeed(200.0);
  requests = 0;
  EXPECT_FALSE(IndexOfFirmwareUpdateInfo(EndlessNames(requests, kFirmwareWalkTime / 10)));
  platform::SetClockSpeed(1.0);
  EXPECT_GE(requests, 1);
  EXPECT_LE(requests, 10);

  // An agent that names its rows at once and then answers each step of the value column slowly: the two walks share
  // the one time, where the value column alone would have taken a hundred of those answers.
  std::vector<std::string> hundred(99, "Boot");
  hundred.push_back("Firmware");
  Table slowValues = Table::Of(hundred);
  int valueSteps = 0;
  const SnmpRequest slow = [&](const std::string& oid) {
    if (oid.starts_with(kFirmwareValueColumn)) {
      ++valueSteps;
      platform::SleepFor(kFirmwareWalkTime / 10);
    }
    return slowValues.Request()(oid);
  };
  platform::SetClockSpeed(200.0);
  EXPECT_FALSE(CopyScannerFirmwareVersion(slow));
  platform::SetClockSpeed(1.0);
  EXPECT_GE(valueSteps, 1);
  EXPECT_LE(valueSteps, 11);

  // A cancel from another thread ends the walk before its next request, in the name column and in the value column:
  // each case raises it during a request, which is the last.
  std::atomic<bool> cancel{false};
  requests = 0;
  const SnmpRequest endless = EndlessNames(requests);
  const SnmpRequest cancelling = [&](const std::string& oid) {
    if (requests == 2) cancel = true;
    return endless(oid);
  };
  EXPECT_FALSE(CopyScannerFirmwareVersion(cancelling, &cancel));
  EXPECT_EQ(requests, 3);
  cancel = false;
  valueSteps = 0;
  const SnmpRequest cancelledInValues = [&](const std::string& oid) {
    if (valueSteps == 1) cancel = true;
    return slow(oid);
  };
  platform::SetClockSpeed(200.0);
  EXPECT_FALSE(CopyScannerFirmwareVersion(cancelledInValues, &cancel));
  platform::SetClockSpeed(1.0);
  EXPECT_EQ(valueSteps, 2);

  // The row just inside the bound is still found.
  std::vector<std::string> names(kFirmwareWalkMaxRows - 1, "Boot");
  names.push_back("Firmware");
  Table last = Table::Of(names);
  EXPECT_EQ(IndexOfFirmwareUpdateInfo(last.Request()), kFirmwareWalkMaxRows - 1);
  EXPECT_EQ(CopyScannerFirmwareVersion(last.Request()), "v" + std::to_string(kFirmwareWalkMaxRows - 1));
}

}  // namespace
}  // namespace printer::xio
