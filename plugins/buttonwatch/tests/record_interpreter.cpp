// An interpreter of the older kind, for ButtonWatch's tests. It takes each callback as a record of two words, the
// callback's address and a zero, refuses records of any other form, and passes the host's bytes through, except that
// it adds 10 to a pressed button's number: a press that comes through it can be told from one that does not.
#include <cstdint>

#include "platform/core/api/export.h"

namespace {

using ReadWrite = bool (*)(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError);

ReadWrite g_read = nullptr, g_write = nullptr;
void* g_user = nullptr;
bool g_askedButton = false;

ReadWrite FromRecord(const std::uintptr_t* record) {
  return record && record[0] != 0 && record[1] == 0 ? reinterpret_cast<ReadWrite>(record[0]) : nullptr;
}

}  // namespace

OLVEX_EXPORT bool INTInit(const std::uintptr_t* readRecord, const std::uintptr_t* writeRecord, void* userData) {
  return platform::ExportGuard(false, [&]() -> bool {
    g_read = FromRecord(readRecord), g_write = FromRecord(writeRecord), g_user = userData;
    return g_read && g_write;
  });
}

OLVEX_EXPORT void INTClose() {
  platform::ExportGuard([&] { g_read = g_write = nullptr; });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool {
    std::int16_t error = 0;
    g_askedButton = length == 2 && buffer[0] == 0x1B && buffer[1] == '!';
    return g_write && g_write(buffer, length, g_user, &error);
  });
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool {
    std::int16_t error = 0;
    if (!g_read || !g_read(buffer, length, g_user, &error)) return false;
    // The header comes first, then the button.
    if (g_askedButton && length == 1 && buffer[0] != 0) buffer[0] = static_cast<std::uint8_t>(buffer[0] + 10);
    return true;
  });
}
