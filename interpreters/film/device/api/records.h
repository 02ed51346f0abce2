// The records that the device programming and the calibrations share with the command engine.
#pragma once

#include <array>
#include <cstdint>

namespace film::device {

// The timing of one pass over the sensor, in units of the device's timing generator.
struct stShift {
  std::uint32_t Acc_Time_Copy = 0;
  std::uint32_t Period_Less_K = 0;
  std::uint32_t Line_Period = 0;
  std::uint16_t Pixel_First = 0;
  std::uint16_t Pixel_End = 0;
  std::uint32_t Exp_Lead = 0;
  std::uint32_t Acc_Time = 0;
  std::array<std::uint32_t, 3> Light_Start{};
  std::uint32_t Event_1 = 0;
  std::uint32_t Event_2 = 0;
  std::uint32_t Skip_End = 0;
  std::uint32_t Skip_Start = 0;
};

// Why a pass is made. The device programming decides much by it.
enum Purpose : std::uint8_t {
  kPurposeAlign = 0,
  kPurposeHoleVisible = 1,
  kPurposeAlignInfrared = 2,
  kPurposeHoleInfrared = 3,
  kPurposeDocMat = 4,
  kPurposeScan = 5,
  kPurposeLampTest = 6,  // 6 to 11: the lamp tests
  kPurposeFlatbedOffset = 19,
  kPurposeFlatbedLevel = 20,
  kPurposeBlackOffset = 21,
  kPurposeWhiteShading = 22,
  kPurposeBlackShading = 23,
  kPurposeFilmGain = 24,
  kPurposeFilmOffset = 25,
  kPurposeFilmBlackOffset = 26,
  kPurposeFilmWhite = 27,
  kPurposeFilmBlack = 28,
  kPurposeNegativeTime = 29,
  kPurposePositiveTime = 30,
  kPurposeInfraredGain = 41,
  kPurposeInfraredOffset = 43,
  kPurposeInfraredBlackOffset = 44,
  kPurposeInfraredWhite = 45,
  kPurposeInfraredBlack = 46,
};

// Light sources of a pass.
enum Lamp : std::uint8_t { kLampMain = 1, kLampFilm = 2, kLampInfrared = 4, kLampFront = 8, kLampBoth = 10 };

// The working parameters of one pass: the user's scan, or a calibration pass built from it.
struct stScanning_Param {
  std::uint32_t Main_Res = 0, Sub_Res = 0;
  std::uint32_t Pixel_Start = 0, Line_Start = 0, Pixel_Num = 0, Line_Num = 0;
  std::uint8_t Mode_g = 0, Device_Color = 0x13, Bit_Depth = 8, Output_Depth = 8, Color_Mode = 0x13;
  std::uint8_t Block_Lines = 0, Threshold = 0x80, Correction_Flags = 0, Gamma_Select = 0, Film_Type = 0;
  std::uint8_t Source = 0, PICE_Pass = 0, Lamp_Select = 0, Scan_Request = 0;
  std::uint8_t TPU_Flag = 0, IR_Flag = 0, FB_Flag = 0, PICE_Flag = 0, PICE_Sub = 0;
  std::uint8_t Purpose = kPurposeScan, Lamp = kLampMain;
  std::uint8_t Step_Num = 1, Step_Den = 1;
  std::uint32_t Main_Ratio = 100000, Sub_Ratio = 100000, CCD_Res = 0;
  std::uint8_t CCD_Mode = 255;
  std::uint32_t IR_Pixel_Num = 0;
  std::uint32_t IR_Offset = 0;  // bit 31 set: negative
  const stShift* Shift = nullptr;
};

// What the resolution tables give a film pass besides the step ratio.
struct stSH_SETTING {
  std::array<std::uint32_t, 3> Channel_Time{};
  std::uint32_t Film_Timing_A = 0, Film_Timing_B = 0;
  std::array<std::uint32_t, 3> Film_Time{};
  std::array<std::uint8_t, 3> Start_Gain{}, Low_Gain{}, High_Gain{};
};

// The analog front end: an offset and a gain per channel.
struct stADC {
  std::array<std::uint16_t, 3> offsets{};
  std::array<std::uint8_t, 3> gains{};
  bool operator==(const stADC&) const = default;
};

struct stCCD_Time {
  std::array<std::uint32_t, 9> T{};
};

struct stMotor_Control {
  std::uint32_t total = 0;
  std::uint16_t skip = 0, accel = 0, decel = 0;
  std::uint8_t mode = 0;
};

struct stMotor_Control2 {
  std::uint8_t skipForward = 0;
  std::uint16_t extra = 0;
};

struct stSet_param {
  std::uint8_t speedClass = 0;
  std::uint32_t pulseRate = 0;
};

struct stALOCTable_Param {
  std::uint32_t low, target, high;
};

struct stGainTable_Param {
  std::uint8_t lowest, highest;
};

struct stShading {
  std::uint8_t White_On = 0, Black_On = 0;
};

struct stCali_param {
  std::uint8_t Bright_Mask = 0, Dark_Mask = 0, Extra = 0;
};

// Where the film holder's reference holes were found, in 1/6400 inch: by visible light and by infrared light.
struct TPUOrigin {
  struct Hole {
    std::uint8_t found = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
  };
  std::uint8_t visible = 0, infrared = 0;
  Hole visibleA, visibleB, infraredA, infraredB;
};

// One row of the sensor table, by CCD mode.
struct stCCD_EQU {
  std::uint16_t Divisor, Dark_Start, Dark_Num, FB_Start, FB_Num, TPU_Start, TPU_Num, Total;
};

}  // namespace film::device
