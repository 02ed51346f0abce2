/*
 * Checks the chip classes and the USB link against a simulated scanner. A call on a chip goes
 * through CUsb to the fixture's callbacks, which note each control request and pass it on to the
 * scanner's pipes. Tests then compare the recorded lengths and indexes, the values read back and
 * the scanner's own state. The record is shared by all steps of a test, so it is cleared wherever
 * earlier traffic would shift the positions being checked.
 */
#include "interpreters/sheet/engine/chips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "sim/sheet/api/sheet_scanner.h"

namespace sheet {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

struct Request {
  std::uint8_t type, request;
  std::uint16_t value, index, length;
};

// The chips over the simulated scanner's pipes, with every control request recorded and any one made to fail.
class ChipsTest : public testing::Test {
 protected:
  // The pipes are built from the scanner, which works because members are constructed in
  // declaration order and the scanner is declared first.
  ChipsTest() : pipes_(test::PipesTo(scanner.Pipes())) {
    // Lambdas without captures convert to the plain function pointers CUsb takes; the fixture
    // therefore comes back through the user data, which must be set before the chips are opened.
    usb.SetUsbBulkRead([](std::uint8_t* buffer, std::uint32_t length, void* self, std::int16_t*) {
      return static_cast<ChipsTest*>(self)->pipes_.read({buffer, length});
    });
    usb.SetUsbBulkWrite([](std::uint8_t* buffer, std::uint32_t length, void* self, std::int16_t*) {
      return static_cast<ChipsTest*>(self)->pipes_.write({buffer, length});
    });
    usb.SetUsbControlPipe([](std::uint8_t, PmddDeviceRequest* request, void* self) -> std::int16_t {
      auto& test = *static_cast<ChipsTest*>(self);
      test.requests.push_back(
          {request->bmRequestType, request->bRequest, request->wValue, request->wIndex, request->wLength});
      // The request is recorded before it is refused, so failAt is a position in the record
      // counted from 0 since the last clear. A refused request never reaches the scanner.
      if (test.failAt && *test.failAt == test.requests.size() - 1) return 0;
      return test.pipes_.control(*request) ? 1 : 0;
    });
    usb.SetUserData(this);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and does not compile in
    // a constructor.
    EXPECT_EQ(asic.Open(&usb), 1);
    EXPECT_EQ(afe.Open(&asic), 1);
    requests.clear();
  }

  std::vector<std::uint16_t> Lengths() const {
    std::vector<std::uint16_t> lengths;
    for (const Request& request : requests) lengths.push_back(request.length);
    return lengths;
  }

  sim::SheetScanner scanner;
  CUsb usb;
  CGL122 asic;
  CWM8196 afe;
  std::vector<Request> requests;
  std::optional<std::size_t> failAt;

 private:
  test::DevicePipes pipes_;
};

TEST_F(ChipsTest, MarkedRegistersGoOutOnceInFirstMarkedOrder) {
  asic.SetReg(40, 1);
  asic.SetMultiReg(56, 2, 0x1234);
  asic.SetReg(40, 9);  // keeps its place
  EXPECT_EQ(asic.Reg(56), 0x12);
  EXPECT_EQ(asic.Reg(57), 0x34);
  ASSERT_EQ(asic.WriteAllRegs(), 1);
  EXPECT_EQ(asic.Marked(), 0);
  ASSERT_EQ(requests.size(), 1U);
  // Three registers, 40, 56 and 57, at two bytes each for number and value.
  EXPECT_EQ(requests[0].length, 6);
  std::uint8_t back[18] = {};
  ASSERT_EQ(asic.ReadRegs(40, 18, back), 1);
  EXPECT_EQ(back[0], 9);
  EXPECT_EQ(back[16], 0x12);
  EXPECT_EQ(back[17], 0x34);
  requests.clear();
  EXPECT_EQ(asic.WriteAllRegs(), 1);  // nothing marked: nothing sent
  EXPECT_TRUE(requests.empty());
}

TEST_F(ChipsTest, BatchesSplitIntoDeviceSizedRequests) {
  for (int reg = 100; reg < 140; ++reg) asic.SetReg(reg, static_cast<std::uint8_t>(reg));
  ASSERT_EQ(asic.WriteAllRegs(), 1);
  // Forty registers make 80 bytes, sent as 64 and 16.
  EXPECT_THAT(Lengths(), ElementsAre(64, 16));
  requests.clear();
  std::uint8_t values[100];
  ASSERT_EQ(asic.ReadRegs(100, 100, values), 1);
  // Each reply carries one status byte after its values: 63 + 1 and 37 + 1 bytes for 100
  // registers. The second request therefore starts at register 100 + 63 = 163.
  EXPECT_THAT(Lengths(), ElementsAre(64, 38));
  EXPECT_EQ(requests[1].index, (163 << 8) | 0x22);
  EXPECT_EQ(values[39], 139);
}

TEST_F(ChipsTest, TriplesUpdateListedPairsInPlace) {
  const int pairs[] = {4, 0xF0, 5, 1};
  const int triples[] = {4, 0x0C, 0x08, 6, 0xFF, 3};
  std::vector<std::uint8_t> list;
  EXPECT_EQ(asic.InitRegData(pairs, 4, triples, 6, list), 6);
  // In register 4 only the masked bits change: 0xF0 without 0x0C is still 0xF0, and 0x08 makes it
  // 0xF8. Register 6 was not listed, so it is appended.
  EXPECT_THAT(list, ElementsAre(4, 0xF8, 5, 1, 6, 3));
  EXPECT_EQ(asic.Marked(), 0);
}

TEST_F(ChipsTest, ReadFailsWithoutTheStatusByte) {
  scanner.FilterReplies([](std::string_view name, sim::Bytes& reply) {
    // The status byte is the last of the reply.
    if (name.starts_with("registers") && !reply.empty()) reply.back() = 0;
  });
  std::uint8_t value = 0;
  EXPECT_EQ(asic.ReadReg(1, &value), 0);
}

TEST_F(ChipsTest, NonVolatileMemoryRoundTripsInPages) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_EQ(asic.WriteNVRAM(12, 20, bytes.data(), 0), 1);
  // The data is cut at multiples of 16: from address 12, 4 bytes reach 16 and the other 16 reach
  // 32. The single bytes around them open and close the write.
  EXPECT_THAT(Lengths(), ElementsAre(1, 4, 16, 1));
  EXPECT_EQ(requests[0].index, 0xE060);
  EXPECT_EQ(requests[2].index, 0xE100 + 16);
  EXPECT_EQ(requests[3].index, 0xE000);
  std::vector<std::uint8_t> back(20);
  ASSERT_EQ(asic.ReadNVRAM(12, 20, back.data(), 0), 1);
  EXPECT_EQ(back, bytes);
}

TEST_F(ChipsTest, FailedNonVolatileChunkFailsTheWrite) {
  std::vector<std::uint8_t> bytes(20, 7);
  failAt = 2;  // the second chunk
  EXPECT_EQ(asic.WriteNVRAM(12, 20, bytes.data(), 0), 0);
  EXPECT_EQ(requests.back().index, 0xE000);  // the write is still closed
}

TEST_F(ChipsTest, FrontEndWritesGoThroughThreeRegisters) {
  afe.SetReg(3, 0x1234);
  afe.SetReg(1, 0x0035);
  ASSERT_EQ(afe.WriteAllRegs(), 1);
  ASSERT_EQ(requests.size(), 1U);
  // Two front-end registers, each sent as three register pairs of two bytes.
  EXPECT_EQ(requests[0].length, 12);
  EXPECT_EQ(afe.Marked(), 0);
  EXPECT_EQ(scanner.FrontEndRegister(3), 0x1234);
  EXPECT_EQ(scanner.FrontEndRegister(1), 0x0035);
}

TEST_F(ChipsTest, ClockCodes) {
  // The clock code sits in the top three bits: 0x7F holds code 3 whatever its lower bits are, and
  // 0xA0 holds code 5, which has no clock.
  asic.SetReg(11, 0x7F);
  EXPECT_EQ(asic.SystemClock(), 48);
  asic.SetReg(11, 0xA0);
  EXPECT_EQ(asic.SystemClock(), 0);
  requests.clear();
  ASSERT_EQ(asic.SetSystemClock(40, 0), 1);
  EXPECT_EQ(asic.Reg(11) >> 5, 2);
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].index, 0x10);
  EXPECT_EQ(requests[2].index, 0x13);
}

TEST_F(ChipsTest, ToggleEvensOutAnOddPacketCount) {
  EXPECT_TRUE(usb.IsHispeed());
  EXPECT_EQ(usb.check_toggle_r(0), 0);
  // High-speed bulk packets hold 512 bytes, so 1024 bytes are two packets and leave the toggle
  // even, while 4 bytes are one short packet and turn it odd.
  EXPECT_EQ(usb.check_toggle_r(1024), 0);
  EXPECT_EQ(usb.check_toggle_r(4), 1);
  requests.clear();
  EXPECT_EQ(asic.Do_toggle(), 1);
  EXPECT_EQ(usb.check_toggle_r(0), 0);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].value, 0x82);
  EXPECT_EQ(scanner.Recorded().dummyReads, 1);
}

TEST_F(ChipsTest, DeviceMemoryRoundTrips) {
  std::vector<std::uint8_t> table(32);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(3 * i);
  ASSERT_EQ(asic.WriteDramData(table.data(), 32, 0x10008000), 1);
  ASSERT_EQ(asic.SetupReadTransaction(32, 0x10008000), 1);
  std::vector<std::uint8_t> back(32);
  // Asks for 64 bytes with room for 32, so the read has to stop at the size announced by
  // SetupReadTransaction.
  ASSERT_EQ(asic.ReadData(back.data(), 64), 1);  // no more than expected
  EXPECT_EQ(asic.Expected(), 0U);
  EXPECT_EQ(back, table);
}

}  // namespace
}  // namespace sheet
