// Stands in for libFuzzer in the ordinary builds, so that every test run exercises every fuzz target:
//
//   TARGET RUNS [SEED-FILE-OR-FOLDER]...
//
// runs each seed, then RUNS mutations of them. The mutations are the same every time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;
using Input = std::vector<std::uint8_t>;

std::vector<Input> ReadSeeds(std::span<char*> arguments) {
  std::set<fs::path> files;
  for (const fs::path argument : arguments) {
    if (fs::is_directory(argument)) {
      files.insert(fs::directory_iterator(argument), fs::directory_iterator());
    } else {
      files.insert(fs::canonical(argument));  // Throws for a seed that is missing.
    }
  }
  std::vector<Input> seeds;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

class Mutator {
 public:
  Input Next(const std::vector<Input>& seeds) {
    if (seeds.empty()) return Noise(Below(1024));
    Input input = seeds[Below(seeds.size())];
    for (std::size_t edits = 1 + Below(6); edits > 0 && !input.empty(); --edits) Edit(input);
    return input;
  }

 private:
  std::size_t Below(std::size_t limit) { return random_() % limit; }

  Input Noise(std::size_t size) {
    Input noise(size);
    for (std::uint8_t& byte : noise) byte = Below(256);
    return noise;
  }

  void Edit(Input& input) {
    constexpr std::uint8_t kExtremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    const auto at = input.begin() + Below(input.size());
    const std::size_t rest = input.end() - at;
    const auto stretch = at + 1 + Below(std::min<std::size_t>(rest, 32));
    switch (Below(8)) {
      case 0: input.erase(at, input.end()); break;
      case 1: input.erase(at, stretch); break;
      case 2: {
        const Input extra = Below(2) ? Input(at, stretch) : Noise(stretch - at);
        input.insert(at, extra.begin(), extra.end());
        break;
      }
      case 3: std::fill_n(at, std::min(rest, 1 + Below(4)), kExtremes[Below(std::size(kExtremes))]); break;
      case 4: *at ^= 1 << Below(8); break;
      default: *at = Below(256); break;
    }
  }

  std::mt19937 random_;
};

// Takes a copy of exactly the input's size, so that the sanitizer sees a read past its end.
void Run(Input input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RUNS [SEED]...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  const int runs = std::stoi(argv[1]);
  const std::vector<Input> seeds = ReadSeeds({argv + 2, argv + argc});
  for (const Input& seed : seeds) Run(seed);
  Mutator mutator;
  for (int run = 0; run < runs; ++run) {
    const Input input = mutator.Next(seeds);
    Run(input);
  }
  std::printf("%zu seeds and %d mutations survived\n", seeds.size(), runs);
}
