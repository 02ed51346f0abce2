// The framework's data exports, looked up by name as a client that does not include our header would.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "printer/link/api/printer_access.h"

namespace printer::link {
namespace {

TEST(Exports, TheLoadersNotificationNameAndErrorNumberAreExportedData) {
  void* framework = dlopen(PRINTER_LINK_CODE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(framework, nullptr) << dlerror();
  const auto* name = static_cast<const char*>(dlsym(framework, kDidEndNotificationExport));
  const auto* error = static_cast<const InformationErrorValue*>(dlsym(framework, kInformationErrorExport));
  ASSERT_NE(name, nullptr) << kDidEndNotificationExport;
  ASSERT_NE(error, nullptr) << kInformationErrorExport;
  EXPECT_EQ(std::string(name), "com.olvex.loadPrinterInformationDidEnd");
  EXPECT_EQ(std::string(name), kPrinterInformationDidEndNotification);
  EXPECT_EQ(*error, 0);
  // The entries are there beside them, and nothing of the framework's own insides.
  EXPECT_NE(dlsym(framework, kCreateInformationAccessEntry), nullptr);
  EXPECT_EQ(dlsym(framework, "_ZN7printer4link17InformationAccess18DidLoadPrinterListEv"), nullptr);
  dlclose(framework);
}

}  // namespace
}  // namespace printer::link
