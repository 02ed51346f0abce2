// A client that loads NetStreamKit for each job and unloads it after: every load starts afresh, works, and leaves
// neither memory, nor a thread, nor its code behind.
#include <dlfcn.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>

#include "net/streamkit/api/netstreamkit.h"
#include "tests/netstreamkit/kit.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using testing::HasSubstr;

// The threads of the process. One thread started and joined first lets a sanitizer's runtime start the helper that
// it starts with the first thread, so that the count shows only what the code under test leaves.
std::size_t Threads() {
  static const bool warm = (std::thread([] {}).join(), true);
  (void)warm;
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

template <class Function>
Function* Entry(void* bundle, const char* name) {
  auto* entry = reinterpret_cast<Function*>(dlsym(bundle, name));
  if (!entry) ADD_FAILURE() << "no " << name;
  return entry;
}

// Load, a stream, a device handle and one request to the agent, the end of it all, unload.
void OneJob(const std::string& path) {
  void* bundle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bundle, nullptr) << dlerror();
  auto* create = Entry<decltype(OVCreateStream)>(bundle, "OVCreateStream");
  auto* initialize = Entry<decltype(OVInitialize)>(bundle, "OVInitialize");
  auto* open = Entry<decltype(OVCreateDeviceHandle)>(bundle, "OVCreateDeviceHandle");
  auto* exchange = Entry<decltype(OVSendRecvStream)>(bundle, "OVSendRecvStream");
  auto* release = Entry<decltype(OVDeleteBuffer)>(bundle, "OVDeleteBuffer");
  auto* close = Entry<decltype(OVDeleteDeviceHandle)>(bundle, "OVDeleteDeviceHandle");
  auto* terminate = Entry<decltype(OVTerminate)>(bundle, "OVTerminate");
  auto* remove = Entry<decltype(OVDeleteStream)>(bundle, "OVDeleteStream");
  ASSERT_TRUE(create && initialize && open && exchange && release && close && terminate && remove);

  void* stream = create();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(initialize(stream, ""), 0);
  const std::intptr_t vh = open(stream, "::1", "<DeviceHandleSetting><TimeOut>3000</TimeOut></DeviceHandleSetting>");
  EXPECT_GT(vh, 0);
  std::string request = kit_test::DirectRequest({{"1.3.6.1.2.1.25.3.2.1.3.1", "OCTETSTRING", "GetRequest", ""}});
  char* reply = nullptr;
  EXPECT_EQ(exchange(stream, vh, request.data(), &reply, nullptr), 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_THAT(std::string(reply), HasSubstr(">Test Scanner</Group>"));
  EXPECT_EQ(release(stream, vh, &reply), 0);
  EXPECT_EQ(close(stream, vh), 0);
  EXPECT_EQ(terminate(stream), 0);
  remove(stream);
  EXPECT_EQ(dlclose(bundle), 0);
}

TEST(Reload, EachLoadWorksAndLeavesNothingBehind) {
  test::EnterPrivateNetwork();
  const test::SnmpAgent agent(test::ScannerAgentConfig(OLVEX_ENTERPRISE_NUMBER));
  const std::string path = (test::Component("NetStreamKit.bundle") / "Contents/Linux/NetStreamKit.so").string();
  const std::size_t threads = Threads();
  for (int load = 1; load <= 4; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    OneJob(path);
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
    EXPECT_EQ(Threads(), threads);
  }
#if defined(__SANITIZE_ADDRESS__)
  // Every load would leave its own, so four loads show a leak the more plainly.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
