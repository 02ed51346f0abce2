#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsetup/engine/tests/engine_helpers.h"

namespace {

using namespace engine_test;

// A host's node class: it writes down each release, to show the order and that each happens once.
std::vector<std::string> g_released;

class HostProperty : public COVProperty {
 public:
  using COVProperty::COVProperty;
  void onDestroy() override { g_released.push_back(GetName().GetLength() ? std::string(GetName().View()) : "<root>"); }
};

COVProperty* NewHostProperty(COVCMApi* api, COVProperty* parent) { return new HostProperty(api, parent); }
void DeleteHostProperty(COVCMApi*, COVProperty* property) { delete property; }

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    COVCMApiConfig config = PackageConfig();
    config.SetNewDeletePropertyFunc(NewHostProperty, DeleteHostProperty);
    api.Initialize(&config, nullptr);
    controller = api.getModuleController();
    root = api.CreateProperty(nullptr);
  }
  void TearDown() override {
    root->Destroy();
    api.Terminate();
  }

  static COVVariant Int(std::int32_t value) {
    COVVariant variant;
    variant.Set(value);
    return variant;
  }

  COVCMApi api;
  COVModuleController* controller = nullptr;
  COVProperty* root = nullptr;
};

TEST_F(Tree, PathsFindAndMake) {
  EXPECT_EQ(root->PathToProperty("", true), nullptr);
  EXPECT_EQ(root->GetCount(), 0);
  EXPECT_EQ(root->PathToProperty(".A", true), nullptr);
  EXPECT_EQ(root->PathToProperty("A.B", false), nullptr);
  EXPECT_EQ(root->GetCount(), 0);
  COVProperty* b = root->PathToProperty("A.B", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_STREQ(b->GetName(), "B");
  EXPECT_TRUE(b->COVVariant::IsEmpty());
  EXPECT_EQ(root->PathToProperty("A.", false), root->Properties("A"));
  EXPECT_EQ(root->PathToProperty("C..D", true), nullptr);
  EXPECT_NE(root->Properties("C"), nullptr);  // Made before the refused segment.
  EXPECT_STREQ(b->GetPath(), ".A.B");
  EXPECT_STREQ(root->GetPath(), "");
  EXPECT_EQ(root->Properties("a"), nullptr);  // Keys are exact.
  root->PathToProperty("a", true);
  EXPECT_EQ(root->GetCount(), 3);
}

TEST_F(Tree, AddNamesByCountAndRefusesKeysInUse) {
  COVProperty* node = root->Add("N");
  EXPECT_STREQ(node->Add("")->GetName(), "0");
  EXPECT_STREQ(node->Add("")->GetName(), "1");
  EXPECT_EQ(FailureOf([&] { node->Add("1"); }), "EOVInvalidParamException");
  EXPECT_STREQ(node->Add(nullptr)->GetName(), "2");
  node->RemoveAt("missing");
  node->RemoveAt("1");
  EXPECT_EQ(node->GetCount(), 2);
  COVProperty* empty = root->Add("E");
  empty->RemoveAll();
  empty->RemoveAt("x");
  EXPECT_EQ(empty->GetCount(), 0);
}

TEST_F(Tree, BuiltFromTheDefinitions) {
  COVTarget* target = api.CreateTarget();
  COVProperty* tree = target->GetRootProperty();
  EXPECT_EQ(tree->GetCount(), 3);
  EXPECT_EQ(tree->Properties("Device")->GetCount(), 3);
  COVProperty* ports = tree->Properties("Ports");
  EXPECT_TRUE(ports->GetVariable());
  EXPECT_EQ(ports->GetCount(), 0);  // Variable: filled at run time only.
  COVProperty* lazy = tree->Properties("Lazy");
  EXPECT_EQ(lazy->GetCount(), 0);
  EXPECT_EQ(lazy->Properties("Built"), nullptr);
  EXPECT_NE(tree->PathToProperty("Lazy.Built", false), nullptr);
  EXPECT_EQ(lazy->GetCount(), 2);
  EXPECT_NE(lazy->Properties("1"), nullptr);  // An unnamed definition takes its position.
  target->Destroy();

  // An auto node that got a child first never builds its definition children.
  target = api.CreateTarget();
  target->GetRootProperty()->Properties("Lazy")->Add("Mine");
  EXPECT_EQ(target->GetRootProperty()->PathToProperty("Lazy.Built", false), nullptr);
  target->Destroy();
}

TEST_F(Tree, ClearEmptyAndModified) {
  COVProperty* plain = root->Add("Plain");
  plain->Add("X")->Set(std::int32_t{1});
  COVProperty* variable = root->Add("Var");
  variable->SetVariable(true);
  variable->Add("Y")->Set(std::int32_t{2});
  EXPECT_FALSE(root->IsEmpty());
  EXPECT_TRUE(root->IsModify());
  root->Clear();
  EXPECT_EQ(variable->GetCount(), 0);
  EXPECT_EQ(plain->GetCount(), 1);
  EXPECT_TRUE(root->IsEmpty());
  EXPECT_FALSE(root->IsModify());
  plain->PathToProperty("X.Deep", true)->Set(std::int32_t{3});
  EXPECT_TRUE(root->IsModify());
  root->ResetModify();
  EXPECT_FALSE(root->IsModify());
}

TEST_F(Tree, MargeAndAssign) {
  COVProperty* target = root->Add("T");
  target->Add("A");
  target->Add("B")->Set(std::int32_t{2});
  COVProperty* source = root->Add("S");
  source->Add("A")->Set(std::int32_t{1});
  source->Add("C.D")->Set(std::int32_t{4});  // A name with a dot merges as a path.
  target->Marge(*source);
  EXPECT_EQ(target->Properties("A")->ToInt(0), 1);
  EXPECT_EQ(target->Properties("B")->ToInt(0), 2);
  EXPECT_EQ(target->PathToProperty("C.D", false)->ToInt(0), 4);
  EXPECT_STREQ(target->GetName(), "S");  // The source wins at every node it has, its name included.

  COVProperty* copy = root->Add("K");
  copy->Add("Old");
  copy->Assign(*source);
  EXPECT_STREQ(copy->GetName(), "S");
  EXPECT_EQ(root->Properties("K"), copy);  // Still found under its old key.
  EXPECT_EQ(copy->Properties("Old"), nullptr);
  EXPECT_EQ(copy->Properties("A")->ToInt(0), 1);

  COVProperty* blank = root->Add("Blank");
  target->Properties("A")->Marge(*blank);  // An empty value empties the node.
  EXPECT_TRUE(target->Properties("A")->COVVariant::IsEmpty());
}

TEST_F(Tree, TraceText) {
  root->Add("A")->Set(std::int32_t{5});
  EXPECT_STREQ(root->ToTraceString(0, "Properties"), "Properties\n\tA=[5](is modify)\n");
  EXPECT_STREQ(root->ToTraceString(-1, nullptr), "<root>\nA=[5](is modify)\n");
}

TEST_F(Tree, ReleasedParentFirstEachOnce) {
  COVProperty* top = api.CreateProperty(nullptr);
  top->SetName("top");
  top->PathToProperty("a.b", true);
  top->Add("c");
  g_released.clear();
  top->Destroy();
  EXPECT_EQ(g_released, (std::vector<std::string>{"top", "a", "b", "c"}));
}

TEST_F(Tree, NodeAsAScriptValue) {
  COVProperty* node = root->Add("V");
  COVVariant object;
  object.Set(static_cast<IOVVariantObjectIF*>(node));
  EXPECT_EQ(object.GetRealValueType(), OV_VALUE_TYPE_EMPTY);
  COVVariant local;
  local.Set(std::int32_t{9});
  COVVariant reference;
  reference.Set(&local);
  node->AssignVariant(reference);  // The value at the end of the reference, never the reference.
  EXPECT_EQ(node->GetValueType(), OV_VALUE_TYPE_INT);
  EXPECT_EQ(object.ToInt(0), 9);
}

// Targets and lists.

class Targets : public Tree {};

TEST_F(Targets, MergeOrAddUnderConditions) {
  COVTargetList* list = api.CreateTargetList();
  COVTarget* reply = api.CreateTarget();
  bool merged = true;
  EXPECT_EQ(list->MargeOrAddTarget(nullptr, merged), nullptr);
  EXPECT_TRUE(merged);
  const auto answer = [&](const char* mac, const char* name) {
    reply->GetRootProperty()->PathToProperty("Device.MACAddress", false)->Set(COVString(mac));
    reply->GetRootProperty()->PathToProperty("Device.Name", false)->Set(COVString(name));
    return list->MargeOrAddTarget(reply, merged);
  };
  // Without conditions, every reply is a new entry.
  reply->SetTag(&merged);
  reply->SetUserName("secret-user");
  COVTarget* first = answer("m1", "one");
  EXPECT_FALSE(merged);
  EXPECT_NE(first, reply);
  EXPECT_EQ(first->GetTag(), &merged);
  EXPECT_EQ(first->GetUserName().GetLength(), 0);
  EXPECT_EQ(first->GetTargetList(), list);
  answer("m1", "again");
  EXPECT_EQ(list->GetCount(), 2);

  api.GetMargeConditionList()->Add()->SetPropertyPath("Device.MACAddress");
  COVTarget* hit = answer("m1", "merged");
  EXPECT_TRUE(merged);
  EXPECT_EQ(hit, first);  // The earliest match wins.
  EXPECT_STREQ(first->GetRootProperty()->PathToProperty("Device.Name", false)->ToString(), "merged");
  answer("m2", "two");
  EXPECT_FALSE(merged);
  EXPECT_EQ(list->GetCount(), 3);
  api.GetMargeConditionList()->RemoveAll();

  // Unlinking keeps the target and its list pointer; RemoveAt of a stranger does nothing.
  list->RemoveAt(first, false);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(first->GetTargetList(), list);
  list->RemoveAt(reply, true);
  EXPECT_EQ(list->GetCount(), 2);
  first->Destroy();
  reply->Destroy();
  list->Destroy();
}

TEST_F(Targets, AssignMargeAndTrace) {
  COVTarget* a = api.CreateTarget();
  COVTarget* b = api.CreateTarget();
  EXPECT_EQ(a->ToTraceStringProperties(nullptr).GetLength(), 0);
  EXPECT_STREQ(a->ToTraceStringProperties("head"), "head\n");
  b->GetRootProperty()->PathToProperty("Device.Name", false)->Set(COVString("bee"));
  a->Marge(*b);
  EXPECT_STREQ(a->GetRootProperty()->PathToProperty("Device.Name", false)->ToString(), "bee");
  COVTarget* empty = api.CreateTarget();
  a->Assign(*empty);  // No tree there: none here either, and a fresh one from the template next.
  EXPECT_EQ(a->GetRootPropertyIfAny(), nullptr);
  EXPECT_EQ(a->GetRootProperty()->GetCount(), 3);
  EXPECT_NE(a->ToTraceStringProperties("").View().find("Properties\n"), std::string_view::npos);
  a->Destroy();
  b->Destroy();
  empty->Destroy();
  COVTargetLock none(nullptr);
  none.Lock();
  none.Unlock();
}

TEST_F(Targets, SubnetsGiveDirectedBroadcasts) {
  COVSubnetInfoList& subnets = *api.GetSubnetInfoList();
  struct Case {
    const char* address;
    const char* mask;
    const char* broadcast;
  };
  const Case cases[] = {{"192.168.1.20", "255.255.255.0", "192.168.1.255"},
                        {"10.1.2.3", "255.255.255.255", "10.1.2.3"},
                        {"10.1.2.3", "0.0.0.0", "255.255.255.255"}};
  for (const Case& c : cases) {
    COVSubnetInfo* entry = subnets.Add();
    entry->SetIPAddressString(c.address);
    entry->SetSubnetMaskString(c.mask);
    EXPECT_STREQ(entry->GetSubnetBroadcastString(), c.broadcast);
  }
  COVSubnetInfoList copy;
  copy = subnets;
  subnets.RemoveAll();
  EXPECT_EQ(copy.GetCount(), 3);
  EXPECT_STREQ(copy.GetAt(0)->GetIPAddressString(), "192.168.1.20");
}

TEST(Params, QualifiedLookUp) {
  COVCMApi api;
  COVCMApiConfig config = PackageConfig();
  api.Initialize(&config, nullptr);
  COVModuleInstance* run = api.getModuleController()->CreateModuleInstance(nullptr, "Run", nullptr);
  COVModuleInstance* sock = run->GetFirstSubInstance();
  COVModuleParamCollection* params = sock->GetParams();
  params->GetParam("OVMDSock.t", true)->Set(std::int32_t{1});
  EXPECT_EQ(params->GetParam("t", false)->ToInt(0), 1);
  params->GetParam("Run.Sock.t", true)->Set(std::int32_t{2});
  EXPECT_EQ(params->GetParam("t", false)->ToInt(0), 2);
  params->Add("t")->Set(std::int32_t{3});  // GetParam would find the qualified one.
  EXPECT_EQ(params->GetParam("t", false)->ToInt(0), 3);
  EXPECT_EQ(params->GetParam("u", false), nullptr);
  const std::int32_t count = params->GetCount();
  params->GetParam("u", true);
  EXPECT_EQ(params->GetCount(), count + 1);
  COVModuleParamCollection other;
  other.GetReturn().Set(std::int32_t{5});
  other = *params;
  EXPECT_EQ(other.GetTargetInstance(), nullptr);
  EXPECT_EQ(other.GetReturn().ToInt(0), 5);
  EXPECT_EQ(other.GetAt("t")->ToInt(0), 3);
  // Copied into a collection whose qualified look-up would find another key, each key keeps its own parameter.
  params->Add("Sock.t")->Set(std::int32_t{4});
  COVModuleParamCollection* into = run->GetParams();
  *into = *params;
  EXPECT_EQ(into->GetCount(), params->GetCount());
  EXPECT_EQ(into->GetAt("Run.Sock.t")->ToInt(0), 2);
  EXPECT_EQ(into->GetAt("Sock.t")->ToInt(0), 4);
  run->Destroy();
  api.Terminate();
}

}  // namespace
