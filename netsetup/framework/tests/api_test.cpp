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

// Pins the size of these types to four bytes, so a changed underlying type stops the build instead
// of altering how values are passed.
static_assert(sizeof(_OVEFW_RESULT) == 4 && sizeof(_OVEFW_PAGE) == 4 && sizeof(_ES_RESULT) == 4 &&
              sizeof(_TARGETNIF_COMMAND) == 4 && sizeof(_OVECS_STEP) == 4);
static_assert(std::is_abstract_v<IESObjectIF> && std::has_virtual_destructor_v<IESObjectIF>);
static_assert(!std::is_abstract_v<IOVEFWCallbackIF>, "every callback has an empty default");

// Adds nothing, so the tests see the behaviour of the base alone.
class Manager : public CEFWManagerBase {};

// The two refusals differ in kind: getFW throws a result code by value, while setFW throws a
// pointer to an exception object.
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
  // The name differs from the "FileList" that the string manager looks up only in letter case, so
  // this also shows that the comparison is case-sensitive.
  other.SetNodeName("filelist");
  manager.analyzeFileList(nullptr, base, files);
  manager.analyzeFileList(&other, base, files);
  EXPECT_EQ(base, "kept");
  ASSERT_EQ(files.size(), 1u);
}

TEST(RecordFactory, MakesFrameworkRecordsOwnedByItsFramework) {
  COVEFWNIFInfoFactory factory;
  COVEFW framework;
  COVEFW* const fw = &framework;
  factory.SetOwnerOVEFWInstance(fw);
  COVECMNIFInfo* record = factory.CreateNIFInfo(nullptr, nullptr);
  // The factory answers with the base type; the cast proves that the object behind it is the
  // framework's own record type.
  auto* ours = dynamic_cast<COVEFWNIFInfo*>(record);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->GetOwnerOVEFWInstance(), fw);
  // The record goes back to the factory that made it instead of being deleted here.
  factory.DestroyNIFInfo(nullptr, nullptr, record);
}

TEST(Framework, ReadsAnAuthenticationVersionOfDigitPointDigit) {
  int major = 0;
  int minor = 0;
  COVEFW::MakeAuthenticationVersion("2.1", major, minor);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 1);
  // Exactly one digit is accepted on each side of the point, so "2.10" fails although "2.1" is
  // taken. The cast gives the null entry the same type as the others, which the braced list needs.
  for (const char* text : {"2", "2.10", "a.1", "2,1", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(text ? text : "null");
    // Both start at 0 so that the -1 expected below must have been written by the refused call
    // itself.
    major = minor = 0;
    try {
      COVEFW::MakeAuthenticationVersion(text, major, minor);
      ADD_FAILURE() << "taken";
    } catch (_OVEFW_RESULT result) {
      EXPECT_EQ(result, OVEFW_RESULT_INVALID_PARAM);
    }
    EXPECT_EQ(major, -1);
    EXPECT_EQ(minor, -1);
  }
}

TEST(Framework, BeforeInitialisingQueriesAnswerTheirDefaults) {
  COVEFW fw;
  EXPECT_EQ(fw.GetString("X"), "X");
  EXPECT_EQ(fw.GetStringEx("X"), "X");
  EXPECT_EQ(fw.GetLangCode(), "");
  EXPECT_EQ(fw.GetTargetNIFInfo(), nullptr);
  // The page operations pass on what the application sequence manager answers while it is not initialised.
  EXPECT_EQ(fw.GetCurrentPageID(), fw.GetAppSequenceManager()->GetCurrentPageID());
  // The expected value is asked from the manager, not written down, so the test checks the
  // forwarding and not a particular answer.
  EXPECT_EQ(fw.DoNextPage(), fw.GetAppSequenceManager()->DoNextPage());
  EXPECT_FALSE(fw.CanGoNext());
  EXPECT_EQ(fw.GetResourceFilePath("FIREWALL_IMAGE"), "FIREWALL_IMAGE");
  // The pointer does not lead to a receiver. The call must therefore answer from its uninitialised
  // state before making any use of the pointer.
  EXPECT_EQ(fw.AddCallbackIF(reinterpret_cast<IOVEFWCallbackIF*>(&fw)), OVEFW_RESULT_NOT_INITIALIZED);
  EXPECT_FALSE(fw.IsCallbackNotification());
  int major = 0;
  int minor = 0;
  EXPECT_THROW(fw.GetSupportAuthenticationVersion(major, minor), _OVEFW_RESULT);
  // Separators are converted even before initialising, when no root path is known.
  EXPECT_EQ(fw.GetPathString("a\\b"), "a/b");
}

}  // namespace
