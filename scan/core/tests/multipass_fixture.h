// The simulated film scanner and the pictures of the multi-pass tests.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>

#include "platform/core/api/folders.h"
#include "scan/core/testing/api/engine_session.h"
#include "scan/core/tests/pictures.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace test {

inline constexpr int kWidth = 120, kHeight = 90;
inline constexpr std::uint32_t kDpi = 300;
// Where dust lies on the film.
inline constexpr unsigned kSpeckX = 50, kSpeckY = 40, kSpeck = 3;

// A scanner with a film unit that sees infrared, and that offers all three corrections.
inline constexpr char kDescription[] = R"(
  wCap11 = 1                  # infrared cleaning
  wCap24 = 1                  # fringe correction
  wCap30 = 1                  # MBC
  dwResolution5 = 1200
  dwResolution6 = 1200
  DICEResolution[0..3] = 300 300; 600 600; 1200 1200
)";

inline sim::ScannerConfig FilmScanner() {
  sim::ScannerConfig config;
  config.feeder.reset();
  config.filmUnit = sim::FilmUnitConfig{};
  return config;
}

inline bool InSpeck(unsigned x, unsigned y) {
  return x >= kSpeckX && x < kSpeckX + kSpeck && y >= kSpeckY && y < kSpeckY + kSpeck;
}

// A smooth film frame, and the same with dust that the infrared pass sees as well.
inline Picture CleanFilm() {
  return Paint(kWidth, kHeight, 3, 8, [](unsigned x, unsigned y, int c) { return 60 + x + y / 2 + 20 * c; });
}
inline Picture DustyFilm() {
  const Picture clean = CleanFilm();
  return Paint(kWidth, kHeight, 3, 8,
               [&](unsigned x, unsigned y, int c) { return InSpeck(x, y) ? 10 : clean.At(x, y, c); });
}
inline Picture Infrared() {
  return Paint(kWidth, kHeight, 1, 8, [](unsigned x, unsigned y, int) { return InSpeck(x, y) ? 0 : 255; });
}

// The largest difference inside the speck, on a scale of 0 to 255.
inline double SpeckDifference(const Picture& a, const Picture& b) {
  double largest = 0;
  for (unsigned y = kSpeckY; y < kSpeckY + kSpeck; ++y)
    for (unsigned x = kSpeckX; x < kSpeckX + kSpeck; ++x)
      for (int c = 0; c < a.Channels(); ++c)
        largest = std::max(largest, std::abs(Level(a, x, y, c) - Level(b, x, y, c)));
  return largest;
}

// How far the speck lies below the line between the pixels on either side of it.
inline double HoleDepth(const Picture& in) {
  double deepest = 0;
  const unsigned left = kSpeckX - 2, right = kSpeckX + kSpeck + 1;
  for (unsigned y = kSpeckY; y < kSpeckY + kSpeck; ++y)
    for (unsigned x = kSpeckX; x < kSpeckX + kSpeck; ++x)
      for (int c = 0; c < in.Channels(); ++c) {
        const double t = double(x - left) / (right - left);
        const double line = Level(in, left, y, c) + t * (Level(in, right, y, c) - Level(in, left, y, c));
        deepest = std::max(deepest, line - Level(in, x, y, c));
      }
  return deepest;
}

// The multi-pass work files left anywhere in the user's temporary items.
inline std::vector<std::string> WorkFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root = platform::FolderPath(platform::Folder::kTemporaryItems);
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".raw") files.push_back(entry.path().filename());
  return files;
}

class FilmRequest : public ScanRequest {
 public:
  explicit FilmRequest(int bits = 24, std::uint32_t cleaning = 2) : ScanRequest(kWidth, kHeight, bits, kDpi) {
    OptionType = ::OptionType::kFilm;
    FilmType = ::FilmType::kPositive;
    IPPara->DICEPara->DICEType = cleaning;
  }
};

class MultiPass : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.Open(), kScOk);
    scanner.PlaceFilm({DustyFilm(), kDpi}, {Infrared(), kDpi});
  }

  std::vector<sim::Unit> Units() const {
    std::vector<sim::Unit> units;
    for (const sim::ScanSettings& scan : scanner.Recorded().scans) units.push_back(scan.unit);
    return units;
  }

  sim::PluggedScanner scanner{FilmScanner()};
  EngineSession engine{kDescription};
};

}  // namespace test
