// The module reads the protocol's definitions: lists, layouts, versions and keys, and refuses broken elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/define_loader.h"
#include "netsetup/modules/api/ovpc_module.h"
#include "platform/core/api/folders.h"

namespace {

namespace fs = std::filesystem;

// A factory that is started on the definitions of a folder.
class Loaded {
 public:
  explicit Loaded(const std::string& folder, const char* list = "files.xml") {
    COVLocalizeUtility paths;
    paths.SetAcceptLang("", false);
    paths.SetRootPath(folder.c_str());
    paths.SetDefaultFolder("");
    controller_.GetLoader().LoadFiles(paths, list);
    params_.SetModuleController(&controller_);
  }
  ~Loaded() { module.Terminate(&params_); }
  void Start() { module.Initialize(&params_); }

  COVMDOVPC module;

 private:
  COVModuleController controller_;
  COVModuleParamCollection params_;
};

// One OVPC document of the given body, in a folder of its own.
std::string Folder(const std::string& body) {
  const fs::path folder = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "ovpc-defs";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "files.xml") << "<FileList><File name=\"o.xml\" type=\"xml\"/></FileList>";
  std::ofstream(folder / "o.xml") << "<?xml version=\"1.0\"?><OVPC>" << body << "</OVPC>";
  return folder.string();
}

TEST(OVPCDefinitions, TheShippedDefinitionsReadWhole) {
  Loaded loaded(OVPC_DEFINITIONS);
  loaded.Start();
  COVMDOVPC& ovpc = loaded.module;
  EXPECT_EQ(ovpc.GetPacketCount("SetDetail_Unicast"), 8);
  EXPECT_EQ(ovpc.GetPacketCount("NoSuchList"), 0);
  COVPCPacketList* unlock = ovpc.GetPacketList("Unlock_Broadcast");
  ASSERT_NE(unlock, nullptr);
  auto it = unlock->FunctionIterator();
  ASSERT_FALSE(unlock->IsFunctionIteratorEnd(it));
  EXPECT_EQ((*it)->GetKey(), "000100");
  EXPECT_EQ((*it)->GetPacketType(), 'I');
  EXPECT_TRUE((*it)->IsForceSetup());
  EXPECT_EQ((*it)->GetFunctionBytes()[0], 0x01);
  EXPECT_EQ(ovpc.GetKeyPropertyPath("DeviceNumber"), "OVPC.DeviceNumber");

  COVPCPacketFormat* discovery = ovpc.GetPacketFormat("000000");
  ASSERT_NE(discovery, nullptr);
  COVPCPacketDataFormat* reply = discovery->SearchRecvDataFormat(&ovpc, 0, nullptr, 'p');
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->GetMACFieldOffset(), 0);
  EXPECT_EQ(discovery->SearchSendDataFormat(&ovpc, 0, 'P'), nullptr);
  COVPCPacketFormat* unlockFormat = ovpc.GetPacketFormat("000100");
  ASSERT_NE(unlockFormat, nullptr);
  EXPECT_TRUE(unlockFormat->IsForceEncripts());
  EXPECT_NE(unlockFormat->SearchSendDataFormat(&ovpc, 0, 'I'), nullptr);
  EXPECT_EQ(unlockFormat->SearchSendDataFormat(&ovpc, 0, 'Q'), nullptr);
  // An answer to all carries the MAC address first: its group count lies six bytes further on.
  const std::uint8_t success[] = {0x00, 0x00};
  const std::uint8_t toAll[] = {0xE0, 0x00};
  for (const auto& [result, mac, offset] : {std::tuple{success, -1, 2}, std::tuple{toAll, 0, 8}}) {
    COVPCPacketDataFormat* list = ovpc.GetPacketFormat("000056")->SearchRecvDataFormat(&ovpc, 0, result, 'q');
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetMACFieldOffset(), mac);
    const COVPCField* group = nullptr;
    for (const COVPCField* field : list->GetFields()) {
      if (field->GetName() == "ESSID") group = field;
    }
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->offset, offset);
    ASSERT_NE(group->GetGroup(), nullptr);
    std::vector<std::string> fields;
    for (const COVPCField* field : group->GetGroup()->GetFields()) fields.emplace_back(field->GetName().View());
    EXPECT_EQ(fields, (std::vector<std::string>{"ESSIDName", "ESSIDOption", "DisplayString", "ChannelNum",
                                                "SecurityType", "SignalLevel"}));
  }
}

TEST(OVPCDefinitions, VersionsComeFromTheTableAndTheVersionMapElementsThatPrecede) {
  Loaded loaded(
      Folder("<PacketFormat deviceType=\"00\" function=\"0001\" version=\"Z\"/>"
             "<VersionMap char=\"Z\" varsionNumber=\"9\"/>"
             "<VersionMap hex=\"59\" varsionNumber=\"11\"/><VersionMap hex=\"ZZ\" varsionNumber=\"12\"/>"
             "<VersionMap char=\"X\"/>"
             "<PacketFormat deviceType=\"00\" function=\"0002\" version=\"Z\"/>"));
  loaded.Start();
  COVMDOVPC& ovpc = loaded.module;
  const struct {
    const char* text;
    int version;
  } cases[] = {{"", 0},  {"A", 0},  {"1", 1}, {"8", 8},  {"G", 2},  {"L", 7},   {"M", 7},
               {"N", 8}, {"31", 1}, {"Z", 9}, {"Y", 11}, {"X", -1}, {"zz", -1}, {"O", -1}};
  for (const auto& c : cases) EXPECT_EQ(ovpc.StringToVersion(c.text), c.version) << c.text;
  EXPECT_EQ(ovpc.GetPacketFormat("000001")->GetVersion(), -1);  // Read before "Z" was mapped.
  EXPECT_EQ(ovpc.GetPacketFormat("000002")->GetVersion(), 9);
  EXPECT_EQ(COVMDOVPC::CompareVersion(-1, -1), 0);
  EXPECT_EQ(COVMDOVPC::CompareVersion(3, -1), -1);
  EXPECT_EQ(COVMDOVPC::CompareVersion(-1, 3), 1);
  EXPECT_EQ(COVMDOVPC::CompareVersion(5, 3), 2);
}

TEST(OVPCDefinitions, ReplyLayoutsAreChosenByVersionResultAndPacketType) {
  Loaded loaded(
      Folder("<PacketFormat deviceType=\"00\" function=\"0010\">"
             "<RecvDataFormat version=\"1\"><Field name=\"a\" type=\"Byte\"/></RecvDataFormat>"
             "<RecvDataFormat version=\"3\"><Field name=\"b\" type=\"Byte\"/></RecvDataFormat>"
             "<RecvDataFormat version=\"3\" packetType=\"pq\"><Field name=\"c\" type=\"Byte\"/>"
             "<Field name=\"d\" type=\"UShort\"/><Field name=\"m\" type=\"macaddress\"/></RecvDataFormat>"
             "<RecvDataFormat result=\"E000\"><Field name=\"m\" type=\"MACAddress\" offset=\"10\"/>"
             "</RecvDataFormat></PacketFormat>"));
  loaded.Start();
  COVMDOVPC& ovpc = loaded.module;
  COVPCPacketFormat* format = ovpc.GetPacketFormat("000010");
  auto first = [&](int version, const std::uint8_t* result, char type) {
    COVPCPacketDataFormat* found = format->SearchRecvDataFormat(&ovpc, version, result, type);
    return found ? std::string(static_cast<const char*>(found->GetFields().front()->GetName())) : std::string("-");
  };
  const std::uint8_t ok[2] = {0, 0};
  const std::uint8_t refused[2] = {0xE0, 0x00};
  EXPECT_EQ(first(2, ok, 'q'), "a");
  EXPECT_EQ(first(5, ok, 'q'), "c");  // Of two of version 3, the later.
  EXPECT_EQ(first(5, ok, 's'), "b");
  EXPECT_EQ(first(5, ok, 0), "c");
  EXPECT_EQ(first(0, refused, 'q'), "m");
  EXPECT_EQ(first(0, ok, 'q'), "-");
  EXPECT_EQ(format->SearchRecvDataFormat(&ovpc, 5, ok, 'q')->GetMACFieldOffset(), 3);
  EXPECT_EQ(format->SearchRecvDataFormat(&ovpc, 0, refused, 'q')->GetMACFieldOffset(), 10);
}

TEST(OVPCDefinitions, FieldsTakeTheirTypesSizesAndMarkers) {
  Loaded loaded(
      Folder("<PacketFormat deviceType=\"00\" function=\"0020\"><SendDataFormat>"
             "<Field name=\"a\" type=\"byte\"/><Field name=\"b\" type=\"UInt32\"/>"
             "<Field name=\"c\" type=\"ULong\"/><Field name=\"d\" type=\"UShort\" size=\"x\"/>"
             "<Field name=\"e\" type=\"String\" size=\"32\"/><Field name=\"f\"/>"
             "<Field name=\"g\" type=\"odd\"/><Field name=\"h\" type=\"Byte\" terminate=\"ff\"> </Field>"
             "<Field name=\"i\" type=\"Byte\" terminate=\"FFFF\"><field name=\"x\"/><Field name=\"y\"/></Field>"
             "</SendDataFormat></PacketFormat>"));
  loaded.Start();
  const auto& fields =
      loaded.module.GetPacketFormat("000020")->SearchSendDataFormat(&loaded.module, 0, 'S')->GetFields();
  ASSERT_EQ(fields.size(), 9u);
  const struct {
    OVPC_FIELD_TYPE type;
    int size;
    int terminate;
    int group;  // -1: none
  } expected[] = {
      {OVPC_FIELD_TYPE_BYTE, 1, 2, -1},   {OVPC_FIELD_TYPE_ULONG, 4, 2, -1},   {OVPC_FIELD_TYPE_ULONG, 4, 2, -1},
      {OVPC_FIELD_TYPE_USHORT, 2, 2, -1}, {OVPC_FIELD_TYPE_STRING, 32, 2, -1}, {OVPC_FIELD_TYPE_NONE, 0, 2, -1},
      {OVPC_FIELD_TYPE_NONE, 0, 2, -1},   {OVPC_FIELD_TYPE_BYTE, 1, 0, 0},     {OVPC_FIELD_TYPE_BYTE, 1, 1, 1}};
  auto it = fields.begin();
  for (const auto& e : expected) {
    const COVPCField* field = *it++;
    EXPECT_EQ(field->type, e.type) << field->GetName();
    EXPECT_EQ(field->size, e.size) << field->GetName();
    EXPECT_EQ(field->GetTerminate(), e.terminate) << field->GetName();
    EXPECT_EQ(field->GetGroup() ? static_cast<int>(field->GetGroup()->GetFields().size()) : -1, e.group)
        << field->GetName();
  }
}

TEST(OVPCDefinitions, BrokenElementsAreRefusedByTheAttributeAtFault) {
  const struct {
    const char* body;
    const char* attribute;
  } cases[] = {
      {"<PacketList><Function deviceType=\"00\" function=\"0000\" packetType=\"Q\"/></PacketList>", "name"},
      {"<PacketList name=\"a\"/><PacketList name=\"a\"/>", "name"},
      {"<PacketList name=\"a\"><Function deviceType=\"0\" function=\"0000\" packetType=\"Q\"/></PacketList>",
       "deviceType"},
      {"<PacketList name=\"a\"><Function deviceType=\"00\" function=\"001\" packetType=\"Q\"/></PacketList>",
       "function"},
      {"<PacketList name=\"a\"><Function deviceType=\"00\" function=\"0010\"/></PacketList>", "packetType"},
      {"<PacketFormat function=\"0010\"/>", "deviceType"},
      {"<PacketFormat deviceType=\"00\"/>", "function"},
      {"<PacketFormat deviceType=\"00\" function=\"0010\"/><PacketFormat deviceType=\"0000\" function=\"10\"/>",
       "function"},
      {"<PacketFormat deviceType=\"00\" function=\"0010\"><SendDataFormat><Field type=\"Byte\"/>"
       "</SendDataFormat></PacketFormat>",
       "name"},
      {"<PacketFormat deviceType=\"00\" function=\"0010\"><RecvDataFormat><Field name=\"a\" type=\"ByteArray\"/>"
       "</RecvDataFormat></PacketFormat>",
       "size"},
      {"<PacketFormat deviceType=\"00\" function=\"0010\"><RecvDataFormat><Field name=\"a\" type=\"Byte\" "
       "size=\"-2\"/></RecvDataFormat></PacketFormat>",
       "size"},
  };
  for (const auto& c : cases) {
    Loaded loaded(Folder(c.body));
    try {
      loaded.Start();
      ADD_FAILURE() << c.body;
    } catch (EOVDefineFormatException* error) {
      EXPECT_EQ(error->GetAttributeName(), c.attribute) << c.body;
      EXPECT_EQ(error->GetLogId(), "OVMDOVPC");
      error->Destroy();
    }
  }
}

TEST(OVPCDefinitions, FunctionsNameTheirFieldsAndKeysAreReplaced) {
  Loaded loaded(
      Folder("<PacketList name=\"l\"><Function deviceType=\"00\" function=\"0010\" packetType=\"Q\">"
             "<FieldName name=\"IPAddress\" propertyPath=\"My.IP\"/><FieldName name=\"\"/></Function>"
             "<Function deviceType=\"00\" function=\"0011\" packetType=\"Q\"/></PacketList>"
             "<KeyProperty name=\"k\" propertyPath=\"first\"/><KeyProperty name=\"k\" propertyPath=\"second\"/>"
             "<KeyProperty name=\"j\"/>"));
  loaded.Start();
  COVPCPacketList* list = loaded.module.GetPacketList("l");
  auto it = list->FunctionIterator();
  COVPCFunction* named = *it++;
  COVPCFunction* open = *it;
  EXPECT_TRUE(named->CheckFieldName("IPAddress"));
  EXPECT_FALSE(named->CheckFieldName("Gateway"));
  EXPECT_EQ(named->GetFieldPropertyPath("IPAddress"), "My.IP");
  EXPECT_EQ(named->GetFieldPropertyPath("Gateway"), "");
  EXPECT_TRUE(open->CheckFieldName("anything"));
  EXPECT_EQ(loaded.module.GetKeyPropertyPath("k"), "second");
  EXPECT_EQ(loaded.module.GetKeyPropertyPath("j"), "");
}

}  // namespace
