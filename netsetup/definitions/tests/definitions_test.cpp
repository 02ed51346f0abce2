// The packed definitions hang together: every packet list that the device layer runs exists in both forms, every
// function of a list has a layout, and the engine functions and socket instances the layer names are mapped.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "netsetup/engine/api/define_loader.h"

namespace {

std::string Text(const COVString& text) { return std::string(static_cast<const char*>(text)); }

void ForEachElement(const COVXmlNodeList& nodes, const std::function<void(COVXmlElement&)>& visit) {
  for (IOVXmlNode* node : nodes) {
    if (node->GetNodeType() == OVXML_NODE_ELEMENT) visit(*static_cast<COVXmlElement*>(node));
  }
}

class Definitions : public ::testing::Test {
 protected:
  void SetUp() override {
    loader_.Load(OVRES_PACKAGE);
    ovpc_ = loader_.GetDocument("OVPC", false);
    mapping_ = loader_.GetDocument("ModuleMapping", false);
    ASSERT_NE(ovpc_, nullptr);
    ASSERT_NE(mapping_, nullptr);
  }

  COVDefineLoader loader_;
  COVXmlDocument* ovpc_ = nullptr;
  COVXmlDocument* mapping_ = nullptr;
};

TEST_F(Definitions, EveryListTheDeviceLayerRunsHasBothFormsAndEveryFunctionALayout) {
  std::set<std::string> lists;
  std::set<std::string> formats;
  ForEachElement(*ovpc_->GetRootElement()->GetChildNodes(), [&](COVXmlElement& element) {
    const std::string name = Text(element.GetNodeName());
    if (name == "PacketList") lists.insert(Text(element.GetAttribute("name")));
    if (name == "PacketFormat") {
      const std::string key = Text(element.GetAttribute("deviceType")) + Text(element.GetAttribute("function"));
      EXPECT_TRUE(formats.insert(key).second) << "two layouts for " << key;
    }
  });
  for (const char* list : {"Probe", "CheckUnicast", "GetSupportInformation", "GetListInfo", "GetDetail",
                           "RefreshSSIDList", "GetWirelessLANInfo", "CheckPassword", "Unlock", "Lock", "SetDetail",
                           "GetPowerMgmtState", "ExecutePowerMgmtCommand", "GetNetworkDiagnosis", "RebootPolling"}) {
    for (const char* suffix : {"_Unicast", "_Broadcast"}) {
      EXPECT_TRUE(lists.contains(std::string(list) + suffix)) << list << suffix;
    }
  }
  EXPECT_TRUE(lists.contains("RebootPolling"));

  bool unlockSeen = false;
  ForEachElement(*ovpc_->GetRootElement()->GetChildNodes(), [&](COVXmlElement& element) {
    if (Text(element.GetNodeName()) != "PacketList") return;
    const std::string list = Text(element.GetAttribute("name"));
    ForEachElement(*element.GetChildNodes(), [&](COVXmlElement& function) {
      const std::string device = Text(function.GetAttribute("deviceType"));
      const std::string code = Text(function.GetAttribute("function"));
      EXPECT_EQ(device.size(), 2u) << list;
      EXPECT_EQ(code.size(), 4u) << list;
      EXPECT_FALSE(Text(function.GetAttribute("packetType")).empty()) << list;
      EXPECT_TRUE(formats.contains(device + code)) << list << " runs " << device << "-" << code << " without layout";
      if (list.starts_with("Unlock")) {
        const std::string type = Text(function.GetAttribute("packetType"));
        EXPECT_TRUE(device == "00" && code == "0100" && (type == "I" || type == "S")) << list;
        unlockSeen = true;
      }
    });
  });
  EXPECT_TRUE(unlockSeen);
}

TEST_F(Definitions, TheEngineFunctionsAndSocketInstancesAreMapped) {
  std::set<std::string> names;
  std::function<void(const COVXmlNodeList&, const std::string&)> walk = [&](const COVXmlNodeList& nodes,
                                                                            const std::string& prefix) {
    ForEachElement(nodes, [&](COVXmlElement& element) {
      if (Text(element.GetNodeName()) != "Instance") return;
      const std::string name = prefix + Text(element.GetAttribute("name"));
      names.insert(name);
      walk(*element.GetChildNodes(), name + ".");
    });
  };
  walk(*mapping_->GetRootElement()->GetChildNodes(), "");
  for (const char* function : {"SingleSocketFunction", "MultiSocketFunction"}) {
    for (const char* suffix : {"_Unicast", "_Broadcast", "_LocalNetworkDBC"}) {
      EXPECT_TRUE(names.contains(std::string(function) + suffix + ".OVPC.UDP")) << function << suffix;
    }
  }
  for (const char* instance : {"Probe", "RebootPolling"}) {
    EXPECT_TRUE(names.contains(std::string(instance) + ".OVPC.UDP")) << instance;
    for (int n = 1; n <= 4; ++n) {
      EXPECT_TRUE(names.contains(std::string(instance) + ".OVPC_LocalNetworkDBC_" + std::to_string(n) + ".UDP"));
    }
  }
}

TEST_F(Definitions, TheSocketRetryScriptsAndTheMergeConditionAreThere) {
  COVScriptCollection* scripts = loader_.GetScriptCollection();
  EXPECT_NE(scripts->GetAt("IsRetryForOpenError"), nullptr);
  EXPECT_NE(scripts->GetAt("IsRetryForWriteError"), nullptr);
  COVXmlDocument* merge = loader_.GetDocument("MargeCondition", false);
  ASSERT_NE(merge, nullptr);
  int conditions = 0;
  ForEachElement(*merge->GetRootElement()->GetChildNodes(), [&](COVXmlElement& element) {
    EXPECT_EQ(Text(element.GetAttribute("propertyPath")), "MACAddress");
    ++conditions;
  });
  EXPECT_EQ(conditions, 1);
}

}  // namespace
