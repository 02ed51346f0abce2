// InterpreterFeeder's data path, against a plain copy of the same bytes: a colour page of 600 dpi lines arrives in
// packets of 32 lines from a device that answers at once, is sorted into the page buffer and handed to the host in FS G
// blocks. `times_40MBps` says how many USB 2.0 links one core could keep up with; the goal is at least 3. `times_copy`
// is the data path's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "interpreters/feeder/scanner.h"

namespace {

constexpr std::uint32_t kPixels = 5096, kLines = 512, kLineBytes = 3 * kPixels, kBlockLines = 64;
constexpr double kUsb2 = 40e6;

// Answers every block with a clean status, reads with zeros, and a started scan with packets of 32 front lines.
struct Device {
  std::vector<std::uint8_t> pending;
  std::size_t at = 0;
  std::uint32_t linesLeft = 0;
  std::vector<std::uint8_t> packet;

  void Queue(const std::uint8_t* bytes, std::size_t length) { pending.insert(pending.end(), bytes, bytes + length); }

  bool Write(const std::uint8_t* bytes, std::uint32_t length) {
    if (length != 16 || bytes[0] != 0 || bytes[1] != 4) return true;  // a data phase
    const std::uint8_t opcode = bytes[4], sub = bytes[6];
    const std::uint32_t dataLength = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | std::uint32_t{bytes[15]} << 24;
    const std::uint8_t status[16] = {};
    Queue(status, 16);
    if (opcode == 40 && sub == 4) {
      linesLeft = kLines;
    } else if (opcode == 40) {
      pending.resize(pending.size() + dataLength);
    }
    if (opcode == 20 && sub == 7) {  // abort: finished at once
      std::uint8_t done[16] = {0x21, 1};
      Queue(done, 16);
    }
    return true;
  }

  bool Read(std::uint8_t* buffer, std::uint32_t length) {
    if (at == pending.size() && linesLeft > 0) {
      pending.clear(), at = 0;
      const std::uint32_t lines = std::min<std::uint32_t>(32, linesLeft);
      linesLeft -= lines;
      std::uint8_t status[16] = {};
      status[9] = static_cast<std::uint8_t>(lines);
      std::memcpy(&status[12], &kLines, 4);
      Queue(status, 16);
      Queue(packet.data(), std::size_t{lines} * kLineBytes);
    }
    if (pending.size() - at < length) return false;
    std::memcpy(buffer, pending.data() + at, length);
    at += length;
    if (at == pending.size()) pending.clear(), at = 0;
    return true;
  }
};

Device* device = nullptr;

void DataPath(benchmark::State& state) {
  Device fake;
  fake.packet.assign(std::size_t{32} * kLineBytes, 0x5A);
  device = &fake;
  interpreter::g_lpPmddRead = [](std::uint8_t* b, std::uint32_t n, void*, std::int16_t*) { return device->Read(b, n); };
  interpreter::g_lpPmddWrite = [](std::uint8_t* b, std::uint32_t n, void*, std::int16_t*) {
    return device->Write(b, n);
  };
  interpreter::CUSBDriver usb(nullptr);
  interpreter::feeder::cScanner scanner(usb);
  std::uint8_t block[64] = {};
  const auto put = [&](int at, std::uint32_t value) { std::memcpy(&block[at], &value, 4); };
  put(0, 600), put(4, 600), put(16, kPixels), put(20, kLines);
  block[24] = 19, block[25] = 8, block[26] = 1, block[28] = kBlockLines, block[29] = 3;
  std::uint8_t command[2] = {0x1C, 'W'}, one = 0;
  std::vector<std::uint8_t> host(std::size_t{kBlockLines} * kLineBytes + 1), info(14);
  if (!scanner.ProcessCommand(command) || !scanner.ProcessCommand({&one, 1}) || !scanner.ProcessCommand(block) ||
      !scanner.ProcessCommand({&one, 1}) || one != 0x06) {
    state.SkipWithError("the parameters were refused");
    return;
  }
  double pathSeconds = 0;
  std::int64_t rounds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    command[1] = 'G';
    if (!scanner.ProcessCommand(command) || !scanner.ProcessCommand(info)) {
      state.SkipWithError("the scan did not start");
      return;
    }
    for (std::uint32_t b = 0; b < kLines / kBlockLines; ++b) {
      std::uint8_t ack = 0x06;
      if (!scanner.ProcessCommand(host) || (b + 1 < kLines / kBlockLines && !scanner.ProcessCommand({&ack, 1}))) {
        state.SkipWithError("a block failed");
        return;
      }
    }
    benchmark::DoNotOptimize(host.data());
    pathSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++rounds;
  }
  std::vector<std::uint8_t> from(std::size_t{kLines} * kLineBytes, 0x5A), to(from.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < rounds; ++i) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double bytes = static_cast<double>(from.size()) * static_cast<double>(rounds);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["times_40MBps"] = bytes / pathSeconds / kUsb2;
  state.counters["times_copy"] = pathSeconds / copySeconds;
}

BENCHMARK(DataPath)->Unit(benchmark::kMillisecond);

}  // namespace
