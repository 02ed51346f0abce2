/*
 * Checks the two ways in which a failure is translated: ovecm::Guarded turns what a callable
 * throws into a _OVECM_RESULT, and ovecm::ConvertAtBorder, called inside a handler, throws an
 * EOVException pointer in its place. A table pairs each thrown thing with both outcomes, and
 * further tests cover results that are returned and the text of a converted result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "net/base/api/xml_node.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/devices/api/ecm_types.h"

namespace {

constexpr net::Module kHere = ovecm::Module("ResultTest");

struct Case {
  const char* name;
  // Runs twice for each row, once under Guarded and once at the border, so it must throw afresh on
  // each call.
  std::function<void()> fail;
  _OVECM_RESULT answer;
  const char* borderClass;  // what the throwing border lets out
};

// Code and class are separate expectations: std::bad_alloc answers OVECM_RESULT_UNEXPECTED, yet
// leaves the border as EOVMemoryAllocException.
const Case kCases[] = {
    {"a thrown result", [] { throw OVECM_RESULT_STOPPED; }, OVECM_RESULT_STOPPED, "EOVUnexpectedException"},
    {"xml", [] { net::Throw<EOVXmlException>(kHere, 1); }, OVECM_RESULT_XML, "EOVXmlException"},
    {"memory", [] { net::Throw<EOVMemoryAllocException>(kHere); }, OVECM_RESULT_MEMORY, "EOVMemoryAllocException"},
    {"communication", [] { net::Throw<EOVCommunicationException>(kHere, 65, "192.0.2.1"); }, OVECM_RESULT_COMMUNICATION,
     "EOVCommunicationException"},
    {"time-out has no code of its own here", [] { net::Throw<EOVTimeoutException>(kHere); }, OVECM_RESULT_INTERNAL,
     "EOVTimeoutException"},
    {"bad_alloc", [] { throw std::bad_alloc(); }, OVECM_RESULT_UNEXPECTED, "EOVMemoryAllocException"},
    {"an integer", [] { throw 42; }, OVECM_RESULT_UNEXPECTED, "EOVUnexpectedException"},
    {"a standard exception", [] { throw std::runtime_error("boom"); }, OVECM_RESULT_UNEXPECTED,
     "EOVUnexpectedException"},
    {"a foreign class", [] { throw std::string("x"); }, OVECM_RESULT_UNEXPECTED, "EOVUnexpectedException"},
};

TEST(Results, EachFailureGivesItsCodeAndItsBorderException) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ovecm::Guarded(c.fail), c.answer);
    try {
      // ConvertAtBorder throws from within the inner handler, which a handler of the same try
      // cannot catch; hence the outer try. Should it return instead, control reaches ADD_FAILURE.
      try {
        c.fail();
      } catch (...) {
        ovecm::ConvertAtBorder(kHere);
      }
      ADD_FAILURE() << "nothing thrown";
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      EXPECT_EQ(std::string(thrown->GetClassName().View()), c.borderClass);
    }
  }
}

TEST(Results, AnsweredResultsPassThrough) {
  EXPECT_EQ(ovecm::Guarded([] { return OVECM_RESULT_NOT_SUPPORTED; }), OVECM_RESULT_NOT_SUPPORTED);
  // A callable that returns nothing counts as a success once it ends without throwing.
  EXPECT_EQ(ovecm::Guarded([] {}), OVECM_RESULT_SUCCESS);
}

TEST(Results, AResultAtTheBorderCarriesNoValue) {
  try {
    try {
      throw OVECM_RESULT_STOPPED;
    } catch (...) {
      ovecm::ConvertAtBorder(kHere);
    }
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    // Compares the whole string, so a result number added after the class name would fail here.
    EXPECT_EQ(std::string(thrown->ToTraceString().View()), "EOVUnexpectedException");
    EXPECT_EQ(std::string(thrown->GetLogId().View()), "OVECM");
  }
}

}  // namespace
