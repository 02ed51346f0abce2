// Fields read from replies into a target's properties and written back into requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/digests.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/modules/api/ovpc_module.h"
#include "netsetup/modules/api/ovpc_packet.h"
#include "netsetup/modules/tests/definitions_folder.h"
#include "platform/core/api/folders.h"

namespace {

namespace fs = std::filesystem;

// Keys whose cipher type lies at a fixed path of the target.
class Keys : public COVPCKeys {
 public:
  COVProperty* GetKeyProperty(COVTarget* target, const char* name, bool create) const override {
    return target && std::string(name) == "CipherType" ? target->GetRootProperty()->PathToProperty("Cipher", create)
                                                       : nullptr;
  }
};

class Codec : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "codec";
    fs::create_directories(folder);
    std::ofstream(folder / "files.xml") << "<FileList><File name=\"m.xml\" type=\"xml\"/></FileList>";
    std::ofstream(folder / "m.xml") << "<ModuleMapping/>";
    module_tests::Start(api_, paths_, config_, folder);
    target_ = api_.CreateTarget();
    function_ = Function("");
  }
  void TearDown() override {
    target_->Destroy(false);
    api_.Terminate();
  }

  // A data format of the given fields.
  COVPCPacketDataFormat& Format(const std::string& fields) {
    const std::string xml = "<RecvDataFormat>" + fields + "</RecvDataFormat>";
    COVMemoryStream stream;
    stream.Open(OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const std::uint8_t*>(xml.data()), static_cast<std::int32_t>(xml.size()));
    stream.Close();
    document_ = std::make_unique<COVXmlDocument>();
    document_->Load(stream);
    format_ = std::make_unique<COVPCPacketDataFormat>();
    format_->Analyzes(nullptr, &factory_, document_->GetRootElement());
    return *format_;
  }
  std::unique_ptr<COVPCFunction> Function(const std::string& fieldNames) {
    const std::string xml =
        "<Function deviceType=\"00\" function=\"0010\" packetType=\"Q\">" + fieldNames + "</Function>";
    COVMemoryStream stream;
    stream.Open(OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const std::uint8_t*>(xml.data()), static_cast<std::int32_t>(xml.size()));
    stream.Close();
    COVXmlDocument document;
    document.Load(stream);
    auto function = std::make_unique<COVPCFunction>();
    function->Analyzes(nullptr, document.GetRootElement());
    return function;
  }
  // A reply whose data are these bytes.
  static COVPCPacket Reply(const std::vector<std::uint8_t>& data) {
    COVPCPacket packet;
    const std::uint8_t header[14] = {'O', 'L', 'V', 'E', 'X', 'q', 0, 0, 0, 0x10, 0, 0, 0, 0};
    packet.Write(header, 14);
    packet.Write(data.data(), static_cast<std::int32_t>(data.size()));
    return packet;
  }
  std::vector<std::uint8_t> Build(COVPCPacketDataFormat& format) {
    COVPCPacket packet;
    packet.MakeHeader(&keys_, function_.get());
    format.MakePacket(&keys_, function_.get(), &packet, target_);
    return {packet.Data().begin() + 14, packet.Data().end()};
  }
  COVProperty* At(const char* path) { return target_->GetRootProperty()->PathToProperty(path, false); }
  std::string TextAt(const char* path) {
    COVProperty* property = At(path);
    return property ? std::string(property->ToString().View()) : "<none>";
  }
  void SetText(const char* path, const char* text) {
    target_->GetRootProperty()->PathToProperty(path, true)->Set(text);
  }

  COVLocalizeUtility paths_;
  COVCMApiConfig config_;
  COVCMApi api_;
  COVTarget* target_ = nullptr;
  COVMDOVPC factory_;
  Keys keys_;
  std::unique_ptr<COVPCFunction> function_;
  std::unique_ptr<COVXmlDocument> document_;
  std::unique_ptr<COVPCPacketDataFormat> format_;
};

TEST_F(Codec, RepliesExpandIntoPropertiesByType) {
  COVPCPacketDataFormat& format = Format(
      "<Field name=\"s\" type=\"String\" size=\"8\" propertyPath=\"S\"/>"
      "<Field name=\"l\" type=\"LengthString\" propertyPath=\"L\"/>"
      "<Field name=\"v\" type=\"VarStringBytePrefix\" propertyPath=\"V\"/>"
      "<Field name=\"m\" type=\"MACAddress\" propertyPath=\"M\"/>"
      "<Field name=\"u\" type=\"UShort\" propertyPath=\"U\"/>"
      "<Field name=\"at\" type=\"Byte\" offset=\"30\" propertyPath=\"At\"/>"
      "<Field name=\"n\" type=\"NullString\" propertyPath=\"N\"/>"
      "<Field name=\"d\" type=\"UShort\" defaultValue=\"5\" propertyPath=\"D\"/>"
      "<Field name=\"e\" type=\"UShort\" propertyPath=\"E\"/>");
  SetText("E", "kept");
  COVPCPacket reply = Reply({0x41, 0x42, 0x00, 1,    2,    3,    4, 5,  // String of 8: "AB"
                             0x00, 0x05, 0x61, 0x62, 0x63,              // LengthString: "abc"
                             0x03, 0x78, 0x79, 0x7A,                    // "xyz"
                             0x00, 0x1B, 0xA9, 0x01, 0x02, 0x0F,        // MAC
                             0x12, 0x34, 0,    0,    0,    0,    0,     // UShort, padding to 30
                             0x77, 0x71, 0x72});                        // Byte at 30, then "qr" unended
  format.ExpandPacket(&keys_, function_.get(), &reply, target_);
  EXPECT_EQ(TextAt("S"), "AB");
  EXPECT_EQ(TextAt("L"), "abc");
  EXPECT_EQ(TextAt("V"), "xyz");
  EXPECT_EQ(TextAt("M"), "001BA901020F");
  EXPECT_EQ(At("U")->ToUShort(0), 0x1234);
  EXPECT_EQ(At("At")->ToByte(0), 0x77);
  EXPECT_EQ(TextAt("N"), "qr");
  EXPECT_EQ(At("D")->ToUShort(0), 5);  // The reply ended before it.
  EXPECT_EQ(TextAt("E"), "kept");
}

TEST_F(Codec, GroupsRepeatByCountOrMarkerAndStopAtTheEndOfTheData) {
  COVPCPacketDataFormat& format = Format(
      "<Field name=\"c\" type=\"UShort\" propertyPath=\"C\"><Field name=\"b\" type=\"Byte\" "
      "propertyPath=\"B\"/></Field>"
      "<Field name=\"f\" type=\"none\" terminate=\"FFFF\" propertyPath=\"F\"><Field name=\"b\" type=\"Byte\" "
      "propertyPath=\"B\"/></Field>");
  COVPCPacket reply = Reply({0x00, 0x03, 7, 8, 9, 0xFF, 0x01, 0xFF, 0xFF});
  format.ExpandPacket(&keys_, function_.get(), &reply, target_);
  COVProperty* counted = At("C");
  ASSERT_EQ(counted->GetCount(), 3);
  EXPECT_EQ(counted->PathToProperty("2.B", false)->ToByte(0), 9);
  ASSERT_EQ(At("F")->GetCount(), 2);  // 0xFF then 0x01 starts a repetition; two 0xFF end the group.
  EXPECT_EQ(At("F")->PathToProperty("1.B", false)->ToByte(0), 1);

  // Again, with a count far beyond the data: the old repetitions go, the new ones end with the data.
  COVPCPacket huge = Reply({0xFF, 0xFE, 1, 2});
  format.ExpandPacket(&keys_, function_.get(), &huge, target_);
  EXPECT_EQ(At("C")->GetCount(), 2);

  COVPCPacket unended = Reply({0x00, 0x00, 5, 6});
  try {
    format.ExpandPacket(&keys_, function_.get(), &unended, target_);
    ADD_FAILURE() << "a group without its marker";
  } catch (EOVException* error) {
    EXPECT_EQ(error->GetClassName(), "EOVInvalidParamException");
    error->Destroy();
  }
  // A four-byte count of 2^31-1 stops with the data likewise.
  COVPCPacketDataFormat& wide = Format(
      "<Field name=\"w\" type=\"ULong\" propertyPath=\"W\"><Field name=\"b\" type=\"Byte\" "
      "propertyPath=\"B\"/></Field>");
  COVPCPacket widest = Reply({0x7F, 0xFF, 0xFF, 0xFF, 4, 5});
  wide.ExpandPacket(&keys_, function_.get(), &widest, target_);
  ASSERT_EQ(At("W")->GetCount(), 2);
  EXPECT_EQ(At("W")->PathToProperty("1.B", false)->ToByte(0), 5);
}

TEST_F(Codec, TruncatedValuesAndUnlistedFieldsAreHandled) {
  COVPCPacketDataFormat& format = Format(
      "<Field name=\"v\" type=\"VarString\" propertyPath=\"V\"/>"
      "<Field name=\"w\" type=\"Byte\" propertyPath=\"W\"/>");
  COVPCPacket promise = Reply({0x00, 0x09, 0x61});
  try {
    format.ExpandPacket(&keys_, function_.get(), &promise, target_);
    ADD_FAILURE() << "a length beyond the data";
  } catch (EOVException* error) {
    EXPECT_EQ(error->GetClassName(), "EOVInvalidParamException");
    error->Destroy();
  }
  // A function that lists only "w": "v" is skipped by its prefix width alone.
  const auto only = Function("<FieldName name=\"w\"/>");
  COVPCPacket reply = Reply({0x00, 0x09, 0x42});
  format.ExpandPacket(&keys_, only.get(), &reply, target_);
  EXPECT_EQ(At("W")->ToByte(0), 0x42);
}

TEST_F(Codec, RequestsAreBuiltFromProperties) {
  COVPCPacketDataFormat& format = Format(
      "<Field name=\"s\" type=\"String\" size=\"8\" propertyPath=\"S\"/>"
      "<Field name=\"l\" type=\"LengthString\" propertyPath=\"L\"/>"
      "<Field name=\"m\" type=\"MACAddress\" propertyPath=\"M\"/>"
      "<Field name=\"a\" type=\"IPV4Address\" propertyPath=\"A\"/>"
      "<Field name=\"x\" type=\"UShort\" propertyPath=\"Missing\"/>"
      "<Field name=\"g\" type=\"Byte\" terminate=\"FF\" propertyPath=\"G\"><Field name=\"b\" type=\"Byte\" "
      "propertyPath=\"B\"/></Field>");
  SetText("S", "ABCDEFGHIJ");
  SetText("L", "abc");
  SetText("M", "00:1b:a9:01:02:0f");
  SetText("A", "192.168.7.9");
  COVProperty* group = target_->GetRootProperty()->PathToProperty("G", true);
  group->Set(std::uint8_t{1});  // One of its two children is written.
  group->Add(nullptr)->PathToProperty("B", true)->Set(std::uint8_t{0x11});
  group->Add(nullptr)->PathToProperty("B", true)->Set(std::uint8_t{0x22});
  EXPECT_EQ(Build(format),
            (std::vector<std::uint8_t>{'A',  'B',  'C',  'D',  'E',  'F', 'G', 'H', 0, 5, 'a', 'b',  'c',  0x00,
                                       0x1B, 0xA9, 0x01, 0x02, 0x0F, 192, 168, 7,   9, 0, 0,   0x01, 0x11, 0xFF}));
  target_->ResetModify();
  COVPCPacket packet;
  packet.MakeHeader(&keys_, function_.get());
  EXPECT_FALSE(format.MakePacket(&keys_, function_.get(), &packet, target_));
  SetText("L", "abd");
  EXPECT_TRUE(format.MakePacket(&keys_, function_.get(), &packet, target_));

  COVPCPacketDataFormat& prefixed = Format("<Field name=\"v\" type=\"VarStringBytePrefix\" propertyPath=\"V\"/>");
  SetText("V", std::string(256, 'z').c_str());
  try {
    Build(prefixed);
    ADD_FAILURE() << "256 bytes behind a one-byte length";
  } catch (EOVException* error) {
    error->Destroy();
  }
}

TEST_F(Codec, PasswordsAreCodedByTheDevicesCipherOrHashed) {
  COVPCPacketDataFormat& format = Format("<Field name=\"p\" type=\"PasswordHash\"/>");
  const auto cipher = [&](int type) {
    target_->GetRootProperty()->PathToProperty("Cipher", true)->Set(std::uint16_t(type));
  };
  target_->SetPassword("");
  cipher(0xFFFF);
  EXPECT_EQ(Build(format), (std::vector<std::uint8_t>{0, 0}));
  cipher(1);
  EXPECT_EQ(Build(format), (std::vector<std::uint8_t>{0, 2, 0x0D, 0x0A}));
  target_->SetPassword("pw");
  cipher(2);
  std::vector<std::uint8_t> md5 = Build(format);
  ASSERT_EQ(md5.size(), 34u);
  EXPECT_EQ(std::string(md5.begin() + 2, md5.end()), "8fe4c11451281c094a6578e6ddbf5eed");  // MD5 of "pw"
  cipher(0);
  EXPECT_EQ(Build(format), (std::vector<std::uint8_t>{0, 2, 'p', 'w'}));

  target_->GetRootProperty()->PathToProperty("OVPC.00_0100.SupportPasswordAuthType", true)->Set(std::uint16_t{1});
  SetText("MACAddress", "001BA901020F");
  COVMD5 digest;
  const std::string text = "pw00:1B:A9:01:02:0F";
  digest.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    static const char* digits = "0123456789abcdef";
    hex += digits[digest.GetMessageDigest()[i] >> 4];
    hex += digits[digest.GetMessageDigest()[i] & 15];
  }
  const std::vector<std::uint8_t> hashed = Build(format);
  ASSERT_EQ(hashed.size(), 34u);
  EXPECT_EQ(hashed[1], 0x20);
  EXPECT_EQ(std::string(hashed.begin() + 2, hashed.end()), hex);
}

TEST_F(Codec, WirelessKeyBlocksTakeTheFirstKeysLength) {
  COVPCPacketDataFormat& format = Format("<Field name=\"k\" type=\"WEPKeyInfo\" propertyPath=\"K\"/>");
  COVProperty* keys = target_->GetRootProperty()->PathToProperty("K", true);
  const std::uint8_t first[5] = {1, 2, 3, 4, 5};
  const std::uint8_t second[13] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3};
  keys->Add(nullptr)->Set(first, 5);
  keys->Add(nullptr)->Set(second, 13);
  EXPECT_EQ(Build(format), (std::vector<std::uint8_t>{0x00, 0x03, 2, 5, 1, 2, 3, 4, 5, 9, 8, 7, 6, 5}));
}

// A text held where bytes go is sent as its own bytes, even one that reads as a date or a time.
TEST_F(Codec, ATextGoesAsItsBytesWhereBytesGo) {
  COVPCPacketDataFormat& format = Format(
      "<Field name=\"v\" type=\"VarByteArrayBytePrefix\" propertyPath=\"V\"/>"
      "<Field name=\"k\" type=\"WEPKeyInfo\" propertyPath=\"K\"/>");
  SetText("V", "2027/01/01 10:00:00");
  target_->GetRootProperty()->PathToProperty("K", true)->Add(nullptr)->Set("12:30");
  std::vector<std::uint8_t> expected{19};
  for (const char c : std::string("2027/01/01 10:00:00")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.insert(expected.end(), {0x00, 0x01, 1, 5, '1', '2', ':', '3', '0'});
  EXPECT_EQ(Build(format), expected);
}

}  // namespace
