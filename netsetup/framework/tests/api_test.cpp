// The framework's shared interface: every header stands on its own, and the manager base keeps its protocol.
#include "netsetup/framework/api/callback.h"
#include "netsetup/framework/api/es_types.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/process_check.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/string_manager.h"
#include "netsetup/framework/api/string_provider.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/devices/api/sf_device_info.h"
#include "netsetup/framework/devices/api/target_nif_info_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "net/base/api/xml_element.h"

namespace {

static_assert(sizeof(_OVEFW_RESULT) == 4 && sizeof(_OVEFW_PAGE) == 4 && sizeof(_ES_RESULT) == 4 &&
              sizeof(_TARGETNIF_COMMAND) == 4 && sizeof(_OVECS_STEP) == 4);
static_assert(std::is_abstract_v<IESObjectIF> && std::has_virtual_destructor_v<IESObjectIF>);
static_assert(!std::is_abstract_v<IOVEFWCallbackIF>, "every callback has an empty default");

class Manager : public CEFWManagerBase {};

TEST(ManagerBase, RefusesANullFrameworkAndAnswersTwoBeforeOne) {
  Manager manager;
  try {
    manager.getFW();
    FAIL() << "getFW before setFW answered";
  } catch (_OVEFW_RESULT result) {
    EXPECT_EQ(result, OVEFW_RESULT_NOT_INITIALIZED);
  }
  try {
    manager.setFW(nullptr);
    FAIL() << "a null framework was taken";
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    EXPECT_EQ(error->GetClassName(), "EOVUnexpectedException");
    EXPECT_EQ(error->GetFileName(), "EFWManagerBase");
    EXPECT_EQ(error->GetLine(), 54);
  }
  EXPECT_FALSE(manager.isInitialize());
}

TEST(ManagerBase, AListOfAnotherNameChangesNothing) {
  Manager manager;
  COVString base("kept");
  OVXMLFileInfoList files{{"a.xml", "xml"}};
  COVXmlElement other;
  other.SetNodeName("filelist");
  manager.analyzeFileList(nullptr, base, files);
  manager.analyzeFileList(&other, base, files);
  EXPECT_EQ(base, "kept");
  ASSERT_EQ(files.size(), 1u);
}

TEST(RecordFactory, MakesFrameworkRecordsOwnedByItsFramework) {
  COVEFWNIFInfoFactory factory;
  auto* fw = reinterpret_cast<COVEFW*>(&factory);  // only compared, never used
  factory.SetOwnerOVEFWInstance(fw);
  COVECMNIFInfo* record = factory.CreateNIFInfo(nullptr, nullptr);
  auto* ours = dynamic_cast<COVEFWNIFInfo*>(record);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->GetOwnerOVEFWInstance(), fw);
  factory.DestroyNIFInfo(nullptr, nullptr, record);
}

}  // namespace
