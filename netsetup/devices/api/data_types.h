// The data types by which the setup files say how a given value is stored in a property: the dummy devices' property
// files and the configuration service's fixed properties. The two number them differently (the dummy files know one
// type more), but a name stores its value the same way in both.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"

class COVProperty;

namespace ovecm {

enum class ValueStorage { kByte, kBytes, kText, kAddress, kULong, kUShort };

// The codes of a type name; a name that neither knows gives the "other" code (17 and 16).
std::uint32_t DummyDataTypeCode(const COVString& name);
std::int32_t FixDataTypeCode(const COVString& name);
ValueStorage StorageOfDummyType(std::uint32_t code);
ValueStorage StorageOfFixType(std::int32_t code);

// Sets the property from the text: a decimal number of 8, 16 or 32 bits (0 when it is none), bytes from hexadecimal
// digits, a dotted IPv4 address, or the text itself.
void StoreValue(COVProperty& property, ValueStorage storage, const COVString& text);

}  // namespace ovecm
