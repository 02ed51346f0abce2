#include "net/base/api/mac_address.h"

#include <cstring>

void COVMACAddress::SetAddress(const std::uint8_t* bytes) {
  if (!bytes) return Clear();
  std::memmove(bytes_.data(), bytes, kSize);
}

void COVMACAddress::SetAddress(const char* text) {
  COVString digits = text;
  digits.Replace(":", "");
  digits.Replace("-", "");
  digits.HexStringToByteArray(bytes_.data(), kSize);
}

COVString COVMACAddress::GetAddressString(const char* separator, bool upperCase) const {
  COVString text;
  for (const std::uint8_t byte : bytes_) {
    if (text.GetLength() > 0) text += separator;
    text += COVString().ByteToHexString(byte, upperCase);
  }
  return text;
}
