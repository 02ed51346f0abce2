// No exception crosses into a C client: allocations inside the bundle are made to fail one by one, and every
// exported function must still answer with a result. Only allocations of the test's own thread fail, so that the
// library's workers run on untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/netstreamkit/kit.h"
#include "tests/support/api/network.h"

namespace {

// Allocations left on this thread before one fails; negative: none fails. Only those made inside the bundle's
// functions count, not the test's own.
thread_local long allocationsLeft = -1;
thread_local bool inBundle = false;

void Arm(long count) { allocationsLeft = count; }
// True when the armed failure did not come: the work made fewer allocations than were allowed.
bool Disarm() {
  const bool unspent = allocationsLeft >= 0;
  allocationsLeft = -1;
  return unspent;
}

}  // namespace

// The whole process allocates through these, the bundle included.
void* operator new(std::size_t size) {
  if (inBundle && allocationsLeft >= 0 && allocationsLeft-- == 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using namespace kit_test;

constexpr long kMostFailures = 20000;  // A bound on the rounds, far above what the calls below allocate.

// Calls into the bundle, where allocations may fail.
template <class Call>
auto In(Call&& call) {
  inBundle = true;
  struct Leave {
    ~Leave() { inBundle = false; }
  } leave;
  return call();
}

bool IsResult(int result, std::vector<int> allowed) {
  allowed.insert(allowed.end(), {-17, -101});
  for (const int code : allowed)
    if (result == code) return true;
  return false;
}

class Boundary : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  const Kit& kit = Kit::Get();
};

// Round n lets n allocations pass and fails the next, until a round runs through without a failure.
template <class Round>
long FailEachAllocation(Round&& round) {
  for (long n = 0; n < kMostFailures; ++n) {
    bool unspent = false;
    EXPECT_NO_THROW(round(n, unspent)) << "round " << n;
    if (unspent) return n;
  }
  ADD_FAILURE() << "still allocating after " << kMostFailures << " rounds";
  return kMostFailures;
}

TEST_F(Boundary, TheMimeFunctionsAnswerWhenMemoryRunsOut) {
  char id[] = "item";
  char data[] = "some bytes of an item";
  // A text to decode, made while nothing fails.
  std::string text;
  {
    void* const util = kit.OVCreateMIMEUtil();
    ASSERT_NE(util, nullptr);
    ASSERT_EQ(kit.OVMIMEAdd(util, id, data, sizeof data - 1), 0);
    char* encoded = nullptr;
    int length = 0;
    ASSERT_EQ(kit.OVMIMEEncode(util, &encoded, &length), 0);
    text.assign(encoded, static_cast<std::size_t>(length) - 1);
    kit.OVMIMEDeleteBuffer(util, &encoded);
    kit.OVDeleteMIMEUtil(util);
  }
  const long rounds = FailEachAllocation([&](long n, bool& unspent) {
    Arm(n);
    void* const util = In([&] { return kit.OVCreateMIMEUtil(); });
    if (!util) {
      Disarm();
      return;
    }
    EXPECT_TRUE(IsResult(In([&] { return kit.OVMIMEAdd(util, id, data, sizeof data - 1); }), {0}));
    char* encoded = nullptr;
    int length = 0;
    EXPECT_TRUE(IsResult(In([&] { return kit.OVMIMEEncode(util, &encoded, &length); }), {0}));
    In([&] { return kit.OVMIMEDeleteBuffer(util, &encoded); });
    std::vector<char> input(text.begin(), text.end());
    input.push_back('\0');
    EXPECT_TRUE(IsResult(In([&] { return kit.OVMIMEDecode(util, input.data()); }), {0}));
    char* item = nullptr;
    EXPECT_TRUE(IsResult(In([&] { return kit.OVMIMEGetData(util, id, &item, &length); }), {0, -18}));
    In([&] { return kit.OVMIMEDeleteBuffer(util, &item); });
    char xml[] = "<Request/>";
    char* joined = nullptr;
    EXPECT_TRUE(IsResult(In([&] { return kit.OVMIMEJoinData(util, xml, input.data(), &joined, &length); }), {0}));
    In([&] { return kit.OVMIMEDeleteBuffer(util, &joined); });
    unspent = Disarm();
    In([&] { return kit.OVDeleteMIMEUtil(util); });
  });
  EXPECT_GT(rounds, 10);
}

TEST_F(Boundary, TheStreamFunctionsAnswerWhenMemoryRunsOut) {
  const std::string probeMode = "<ProbeMode><Mode>IP</Mode><IP>192.0.2.9</IP></ProbeMode>";
  const long rounds = FailEachAllocation([&](long n, bool& unspent) {
    Arm(n);
    void* const stream = In([&] { return kit.OVCreateStream(); });
    if (!stream) {
      Disarm();
      return;
    }
    const int initialised = In([&] { return kit.OVInitialize(stream, ""); });
    EXPECT_TRUE(IsResult(initialised, {0, -16})) << initialised;
    if (initialised == 0) {
      EXPECT_TRUE(IsResult(In([&] { return kit.OVSetProbeMode(stream, probeMode.c_str()); }), {0, -12, -16}));
      EXPECT_TRUE(
          IsResult(In([&] { return kit.OVCreateDeviceHandle(stream, "not an address", nullptr); }), {-16, -11}));
      const std::intptr_t collection =
          In([&] { return kit.OVGetDeviceInfoCollection(reinterpret_cast<std::intptr_t>(stream)); });
      if (collection) {
        EXPECT_TRUE(IsResult(In([&] { return kit.OVFindFirst(collection); }), {-11}));
      }
    }
    unspent = Disarm();
    In([&] { return kit.OVDeleteStream(stream); });
  });
  EXPECT_GT(rounds, 10);
}

}  // namespace
