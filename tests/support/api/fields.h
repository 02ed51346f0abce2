// Fields of the records that the code under test hands a case: the information of a notice, a saved preference.
//
// A record that lacks the field, or holds it as another type, fails the case with the field's name and gives an
// empty value, so that one wrong record costs its case rather than the whole test program. For observers of
// notices, above all, which cannot stop the case they run in.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/core/api/property_list.h"

namespace test {

template <class T>
T FieldOf(const platform::PropertyList& record, std::string_view key) {
  if (const T* value = record.Find<T>(key)) return *value;
  ADD_FAILURE() << "the record has no field " << key << " of the type the case reads";
  return T{};
}

}  // namespace test
