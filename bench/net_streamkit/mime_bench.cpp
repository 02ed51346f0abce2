// MIME encoding and decoding should grow linearly: with the size of one item, and with the number of items.
//
// The per-size benchmarks give the rate at each size; the Growth benchmarks measure the smallest and the largest
// case in the same run and report the cost per byte (or per item) of the largest over that of the smallest, which
// stays near 1 when the growth is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/streamkit/mime/mime_utility.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  return bytes;
}

// A MIME handle with `count` items of `size` bytes each.
void Fill(COVMIMEUtil& mime, int count, std::size_t size) {
  const std::string data = Bytes(size);
  for (int i = 0; i < count; ++i) {
    std::string id = "ID-" + std::to_string(i + 1);
    if (mime.Add(id.data(), data.data(), static_cast<int>(size)) != 0) throw std::runtime_error("Add failed");
  }
}

std::string Encoded(int count, std::size_t size) {
  COVMIMEUtil mime;
  Fill(mime, count, size);
  char* text = nullptr;
  int length = 0;
  if (mime.Encode(&text, &length) != 0) throw std::runtime_error("Encode failed");
  std::string copy(text, length - 1);
  mime.DeleteBuffer(&text);
  return copy;
}

void EncodeOnce(COVMIMEUtil& mime) {
  char* text = nullptr;
  int length = 0;
  if (mime.Encode(&text, &length) != 0) throw std::runtime_error("Encode failed");
  benchmark::DoNotOptimize(text);
  mime.DeleteBuffer(&text);
}

void DecodeOnce(const std::string& text, int expected) {
  COVMIMEUtil mime;
  if (mime.Decode(text.c_str()) != 0 || mime.GetCount() != expected) throw std::runtime_error("Decode failed");
}

void EncodeItem(benchmark::State& state) {
  COVMIMEUtil mime;
  Fill(mime, 1, state.range(0));
  for (auto _ : state) EncodeOnce(mime);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EncodeItem)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

void DecodeItem(benchmark::State& state) {
  const std::string text = Encoded(1, state.range(0));
  for (auto _ : state) DecodeOnce(text, 1);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeItem)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

void EncodeItems(benchmark::State& state) {
  COVMIMEUtil mime;
  Fill(mime, state.range(0), 256);
  for (auto _ : state) EncodeOnce(mime);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EncodeItems)->RangeMultiplier(8)->Range(16, 8192)->Unit(benchmark::kMillisecond);

void DecodeItems(benchmark::State& state) {
  const std::string text = Encoded(state.range(0), 256);
  for (auto _ : state) DecodeOnce(text, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeItems)->RangeMultiplier(8)->Range(16, 8192)->Unit(benchmark::kMillisecond);

// The best of several runs of the work, in seconds.
template <class Work>
double Best(Work work, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The cost of a unit in the large case over that in the small case, for encoding and decoding.
void ReportGrowth(benchmark::State& state, int smallCount, std::size_t smallSize, int largeCount, std::size_t largeSize,
                  double units) {
  double encode = 0, decode = 0;
  for (auto _ : state) {
    COVMIMEUtil small, large;
    Fill(small, smallCount, smallSize);
    Fill(large, largeCount, largeSize);
    const std::string smallText = Encoded(smallCount, smallSize), largeText = Encoded(largeCount, largeSize);
    encode = Best([&] { EncodeOnce(large); }, 3) / Best([&] { EncodeOnce(small); }, 30) / units;
    decode = Best([&] { DecodeOnce(largeText, largeCount); }, 3) /
             Best([&] { DecodeOnce(smallText, smallCount); }, 30) / units;
  }
  state.counters["encode_ratio"] = encode;
  state.counters["decode_ratio"] = decode;
}

// One item of 64 KiB against one of 16 MiB: 256 times the bytes.
void GrowthWithSize(benchmark::State& state) { ReportGrowth(state, 1, 64 << 10, 1, 16 << 20, 256); }
BENCHMARK(GrowthWithSize)->Iterations(1)->Unit(benchmark::kMillisecond);

// 16 items against 8192 items of 256 bytes: 512 times the items.
void GrowthWithItems(benchmark::State& state) { ReportGrowth(state, 16, 256, 8192, 256, 512); }
BENCHMARK(GrowthWithItems)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
