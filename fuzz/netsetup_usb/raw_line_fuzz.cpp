// What a printer without IEEE 1284.4 sends on its raw line after a request: the first byte sets the size of the
// caller's reads, the rest are the line's transfers (raw_line.h). Reading the response to its end gives a result code
// and never more bytes than each read asked for, and never a crash or a hang.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "netsetup/devices/api/usb_connection.h"

namespace {

class PlaybackLine : public CUSBConnectionNonD4 {
 public:
  explicit PlaybackLine(std::deque<std::string> transfers)
      : CUSBConnectionNonD4("Fuzz_line", "Fuzz", "line", std::make_shared<CIOHandlerNS>(nullptr), 0),
        transfers_(std::move(transfers)) {}

  _OVECM_RESULT OpenLM() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT CloseLM() override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT WriteLM(const unsigned char*, int, int) override { return OVECM_RESULT_SUCCESS; }
  _OVECM_RESULT ReadLM(unsigned char* buffer, int size, int& got, int) override {
    got = 0;
    if (transfers_.empty()) return OVECM_RESULT_COMMUNICATION;
    const std::string next = std::move(transfers_.front());
    transfers_.pop_front();
    got = std::min(size, static_cast<int>(next.size()));
    std::copy_n(next.begin(), got, buffer);
    return OVECM_RESULT_SUCCESS;
  }

 private:
  std::deque<std::string> transfers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int readSize = 1 + data[0] * 8;
  std::deque<std::string> transfers;
  std::size_t total = 0;
  for (std::size_t at = 1; at + 2 <= size;) {
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(data[at] << 8 | data[at + 1]), size - at - 2);
    transfers.emplace_back(reinterpret_cast<const char*>(data + at + 2), length);
    total += length;
    at += 2 + length;
  }

  const std::size_t count = transfers.size();
  PlaybackLine line(std::move(transfers));
  if (line.Open() != OVECM_RESULT_SUCCESS) std::abort();
  int written = 0;
  const unsigned char request[] = "q";
  if (line.Write(request, 1, written, true) != OVECM_RESULT_SUCCESS) std::abort();
  // Every read takes bytes of the line or a transfer, or fails: more reads than that would be a hang.
  const std::size_t limit = 2 * (total + count) + 64;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(readSize) + 16, 0xEE);
  for (std::size_t calls = 0;; ++calls) {
    if (calls > limit) std::abort();
    int got = -1;
    bool end = false;
    const _OVECM_RESULT result = line.Read(buffer.data(), readSize, got, end);
    if (result != OVECM_RESULT_SUCCESS) break;
    if (got < 0 || got > readSize || buffer[static_cast<std::size_t>(readSize)] != 0xEE) std::abort();
    if (end) break;
  }
  return 0;
}
