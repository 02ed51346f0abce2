// What the multi-pass layers hand to their libraries, and how they read the answers.

#include <gmock/gmock.h>

#include "scan/core/multipass/vbi_scanner.h"

namespace test {
namespace {

TEST(MultiPassConversions, LibraryResultsBecomeEngineCodes) {
  // The first tuple fixes the types for the rows after it. Each row gives a library result, the
  // code that both CICEScanner and CVBIScanner make of it, and the code from CFCScanner. The two
  // differ at -2 and -5, so a converter cannot stand in for another.
  for (const auto& [result, cleaning, fringe] : {std::tuple(0, kScOk, kScOk),
                                                 {-1, kScNoMemory, kScNoMemory},
                                                 {-2, kScInternal, kScLibraryMissing},
                                                 {-5, kScBadResolution, kScInternal},
                                                 {-8, kScCancelled, kScCancelled},
                                                 {-3, kScInternal, kScInternal}}) {
    EXPECT_EQ(CICEScanner::ConvertDICEErrorCode(result), cleaning) << result;
    EXPECT_EQ(CVBIScanner::ConvertVBIErrorCode(result), cleaning) << result;
    EXPECT_EQ(CFCScanner::ConvertFCErrorCode(result), fringe) << result;
  }
}

TEST(MultiPassConversions, ThePassesDepthFollowsTheSpeed) {
  std::uint32_t depth = 0;
  // Speed 0 keeps the requested depth, speed 1 keeps 8 bits but raises 12 to 16, and speed 2
  // raises even 8 to 16.
  for (const auto& [speed, requested, expected] : {std::tuple(0u, kPMDepth8, kPMDepth8),
                                                   {0u, kPMDepth16, kPMDepth16},
                                                   {1u, kPMDepth8, kPMDepth8},
                                                   {1u, kPMDepth12, kPMDepth16},
                                                   {2u, kPMDepth8, kPMDepth16}}) {
    ASSERT_EQ(CICEScanner::GetBitDepthForDICE(static_cast<ScanSpeedType>(speed), 2, requested, &depth), kScOk);
    EXPECT_EQ(depth, expected) << speed << " " << requested;
  }
  // Speed 3 is refused although its depth of 8 bits is fine at speeds 0 and 1.
  EXPECT_EQ(CICEScanner::GetBitDepthForDICE(static_cast<ScanSpeedType>(3), 2, kPMDepth8, &depth), kScInternal);

  std::int32_t value = 0;
  EXPECT_EQ(CICEScanner::GetDICEScanTypeValue(OptionType::kFlatbed, &value), kScOk);
  EXPECT_EQ(value, dice::kReflective);
  EXPECT_EQ(CICEScanner::GetDICEScanTypeValue(OptionType::kFilmInfrared, &value), kScOk);
  EXPECT_EQ(value, dice::kFilm);
  EXPECT_EQ(CICEScanner::GetDICEScanTypeValue(OptionType::kFeeder, &value), kScInternal);
  EXPECT_EQ(CICEScanner::GetDICEFilmTypeValue(OptionType::kFilm, FilmType::kPositive, &value), kScOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(CFCScanner::GetFCFilmTypeValue(OptionType::kFilmLoader, FilmType::kColorNegative, &value), kScOk);
  EXPECT_EQ(value, 2);
  // 12 bits is an error here, not rounded up to 16 as GetBitDepthForDICE does at speed 1.
  EXPECT_EQ(CFCScanner::GetFCBitDepthValue(kPMDepth12, &value), kScInternal);
}

TEST(MultiPassConversions, TheColourMatrixKeepsItsOrderAndItsRange) {
  // Swaps red and blue, and doubles green.
  const ColorStruct matrix{0, 0, 1, 0, 2, 0, 1, 0, 0};
  const std::uint8_t row[] = {10, 200, 30};
  std::uint8_t out[3];
  // Each output is one matrix row times the pixel: red is 1 * 30, green 2 * 200 = 400, held at
  // 255, and blue 1 * 10.
  ASSERT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth8, 0, row, 1, out, 3), kScOk);
  EXPECT_THAT(out, testing::ElementsAre(30, 255, 10));
  // Order 1 reads blue first, and writes it back there.
  ASSERT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth8, 1, row, 1, out, 3), kScOk);
  EXPECT_THAT(out, testing::ElementsAre(30, 255, 10));
  // Under order 1 red is the last sample, so 30 * -1 = -30 is held at 0 in the last place; read as
  // order 0, the first place would have become 0.
  const ColorStruct negative{-1, 0, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(CICEScanner::DoColorCorrection(&negative, kPMDepth8, 1, row, 1, out, 3), kScOk);
  EXPECT_THAT(out, testing::ElementsAre(10, 200, 0));

  const std::uint16_t deep[] = {1000, 40000, 3};
  std::uint16_t deepOut[3];
  // The last argument counts bytes, not samples: three samples of two bytes make 6. Green is 2 *
  // 40000 = 80000, held at 65535.
  ASSERT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth16, 0, reinterpret_cast<const std::uint8_t*>(deep), 1,
                                           reinterpret_cast<std::uint8_t*>(deepOut), 6),
            kScOk);
  EXPECT_THAT(deepOut, testing::ElementsAre(3, 65535, 1000));

  // One pixel needs three bytes of output, so room for two is refused; so are an order other than
  // 0 or 1, and a depth of 12 bits.
  EXPECT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth8, 0, row, 1, out, 2), kScInternal);
  EXPECT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth8, 2, row, 1, out, 3), kScInternal);
  EXPECT_EQ(CICEScanner::DoColorCorrection(&matrix, kPMDepth12, 0, row, 1, out, 3), kScInternal);
}

}  // namespace
}  // namespace test
