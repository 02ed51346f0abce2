/*
 * Checks what the library's exceptions look like after they leave a member, and the texts they
 * give of themselves. Border runs a body and hands whatever it throws to net::ConvertAtBorder
 * under the name of kModule, and Thrown catches the resulting pointer and owns it while the test
 * inspects it. Exceptions of the family travel as pointers to heap objects, so a test that catches
 * one by hand has to end it with Destroy.
 */
#include <new>
#include <stdexcept>

#include "net/base/tests/helpers.h"

namespace {

using net::test::Thrown;

// These two strings come back as the log id and the file name of each converted exception in the
// first test.
constexpr net::Module kModule{"OVStd", "OVTest"};

// A member that converts at its border, as every member of the library does.
[[noreturn]] void Border(const std::function<void()>& body) try {
  // A body that returns normally still reaches the handler, because the statement after it throws
  // 0.
  body();
  throw 0;
} catch (...) {
  // This has to leave by throwing, since Border is declared noreturn. It is given no exception, so
  // it depends on being called while the handler is active.
  net::ConvertAtBorder(kModule);
}

TEST(ExceptionTest, BorderConvertsWhatIsThrownByKind) {
  // A number other than zero is added as an error code, and a text follows a colon with a space
  // before it. Zero, and a type with no reading such as double, leave just the class name.
  const struct {
    std::function<void()> raise;
    const char* className;
    const char* trace;
  } cases[] = {
      {[] { throw 0; }, "EOVUnexpectedException", "EOVUnexpectedException"},
      {[] { throw -7L; }, "EOVUnexpectedException", "EOVUnexpectedException: Error code=-7"},
      {[] { throw 4000000000UL; }, "EOVUnexpectedException", "EOVUnexpectedException: Error code=4000000000"},
      {[] { throw static_cast<short>(-5); }, "EOVUnexpectedException", "EOVUnexpectedException: Error code=-5"},
      {[] { throw static_cast<unsigned short>(65535); }, "EOVUnexpectedException",
       "EOVUnexpectedException: Error code=65535"},
      {[] { throw static_cast<char>(-1); }, "EOVUnexpectedException", "EOVUnexpectedException: Error code=-1"},
      {[] { throw static_cast<unsigned char>(200); }, "EOVUnexpectedException",
       "EOVUnexpectedException: Error code=200"},
      {[] { throw "lost"; }, "EOVUnexpectedException", "EOVUnexpectedException : lost"},
      {[] {
         // Static, because the pointer is read after the lambda has been left. The array is not
         // const, so that char* is thrown and not const char*.
         static char text[] = "mutable";
         throw static_cast<char*>(text);
       },
       "EOVUnexpectedException", "EOVUnexpectedException : mutable"},
      {[] { throw std::bad_alloc(); }, "EOVMemoryAllocException", "EOVMemoryAllocException"},
      {[] { throw std::runtime_error("broke"); }, "EOVUnexpectedException", "EOVUnexpectedException : broke"},
      {[] { throw 2.5; }, "EOVUnexpectedException", "EOVUnexpectedException"},
  };
  for (const auto& c : cases) {
    const auto error = Thrown([&] { Border(c.raise); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetClassName(), c.className);
    EXPECT_STREQ(error->ToTraceString(), c.trace);
    EXPECT_STREQ(error->GetLogId(), "OVStd");
    EXPECT_STREQ(error->GetFileName(), "OVTest");
  }
}

TEST(ExceptionTest, FamilyMembersPassTheBorderUnchanged) {
  // The pointer is kept so that the test can tell the same object from an equal copy.
  EOVException* const original = new EOVLockException("OVStd", "Inner", 12);
  EOVException* arrived = nullptr;
  try {
    Border([&] { throw original; });
  } catch (EOVException* error) {
    arrived = error;
  }
  EXPECT_EQ(arrived, original);
  EXPECT_STREQ(arrived->GetFileName(), "Inner");
  EXPECT_EQ(arrived->GetLine(), 12);
  // Both pointers name one object, so it is destroyed once.
  arrived->Destroy();
}

TEST(ExceptionTest, TraceTexts) {
  // A zero system error is still written out here, unlike the zero of EOVUnexpectedException
  // below.
  EXPECT_STREQ(EOVIOException("OVStd", "M", 1, "Memory", 0).ToTraceString(),
               "EOVIOException: File Path=Memory: System ErrorCode=0");
  EXPECT_STREQ(EOVOpenException("OVStd", "M", 1, "Memory", -2).ToTraceString(),
               "EOVOpenException: File path=Memory: System ErrorCode=-2");
  EXPECT_STREQ(EOVUnsupportedException("OVStd", "M", 1, "").ToTraceString(), "EOVUnsupportedException: Method Name=");
  // The explicit type makes this a number, where a bare 0 could also convert to a null pointer.
  EXPECT_STREQ(EOVUnexpectedException("OVStd", "M", 1, std::int64_t{0}).ToTraceString(), "EOVUnexpectedException");
}

}  // namespace
