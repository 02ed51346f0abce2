// Programming the scanner at register level: tables, timing, motor, front end, calibration and shading.
//
// The command engine owns one Device beside its Channel. It fills `ESC_G_Scan_Param` and the scan fields below, and
// calls these operations in the order its scan set-up gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "interpreters/film/device/api/channel.h"
#include "interpreters/film/device/api/records.h"

namespace film::device {

inline constexpr std::uint32_t kStepCounterUnreadable = 0xFFFFFFFF;
inline constexpr std::uint32_t kFilmCalibrationStep = 1430;

extern const std::array<std::uint16_t, 64> GAIN_TABLE;
// By CCD mode 0 to 5; larger modes take the row modulo 6.
const stCCD_EQU& CCD_EQU(std::uint8_t mode);

// The fields of the engine's scan state that the device side reads or writes.
struct DeviceScanState {
  std::uint32_t Cal_Acc_Time = 0, Acc_Time_Unit = 128;
  std::uint32_t ccdStartPixel = 0, ccdEndPixel = 0;
  std::uint32_t span = 0;      // S: the device span of a line in CCD pixels
  std::uint32_t usedSpan = 0;  // U
  bool previewScan = false;
  std::uint8_t pixelAdd = 0;  // 2, 3 or 4 for a preview that adds pixels, else 0
  // Lines the device sends for the scan, how many a read takes, and the last read's.
  std::uint32_t linesToRead = 0, linesPerRead = 0, lastReadLines = 0;
  bool singleRead = false;
  // Carriage counts before the calibration and at the scan's start; the first line lies `startPosition` steps
  // beyond the first of them.
  std::uint32_t stepsBefore = 0, stepsAtStart = 0;
  std::uint32_t startPosition = 0;
  // Shading values of the main and the second stream.
  std::uint8_t blackShift = 0, shiftByte = 0, subBlackShift = 0, subShiftByte = 0;
  std::array<std::uint16_t, 3> whiteOffsets{}, subWhiteOffsets{};
};

// The one thing of the parameter table that the lamp test asks the command engine for.
class SetupHostTable {
 public:
  virtual ~SetupHostTable() = default;
  virtual bool UpdateScannerScanParam() = 0;
};

class Device {
 public:
  explicit Device(Channel& channel);

  Channel& channel() { return channel_; }

  // Registers, tables and positions.
  bool Read_Reg_DW(std::uint32_t address, std::uint32_t* out);
  bool DownloadTable_BYTE(std::uint8_t space, std::uint32_t address, ByteSpan bytes);
  bool DownloadTable_WORD(std::uint8_t space, std::uint32_t address, std::span<const std::uint16_t> words);
  bool Send_Switch_Motor(std::uint8_t motor);
  std::uint32_t Total_Step_Moved(std::uint8_t which);
  std::uint32_t Get_TPU_Position();
  bool Send_TPU_Position(std::uint32_t position);
  bool Option_Detect();
  bool Get_First_Plug_In_Time_Stamp();
  static std::uint32_t FirstUseHours(std::uint64_t secondsSince1970);

  // Resolution tables.
  bool Set_CCD_Mode(stScanning_Param* p);
  static bool Set_Motor_Step(stScanning_Param* p);

  // Motor.
  void Calculate_PPS(const stScanning_Param& p, std::uint32_t linePeriod);
  bool Set_Motor_Control(const stScanning_Param& p);
  bool Set_SkipFwd_Motor_Step(const stScanning_Param& p);
  static std::vector<std::uint16_t> Calculate_Acc_Table(std::uint32_t period, std::uint8_t num, std::uint8_t den,
                                                        std::uint8_t speedClass, std::uint16_t accel,
                                                        std::uint16_t decel, std::uint8_t divisionCode,
                                                        stMotor_Control2 extra = {});
  bool Send_Motor_Control_Param(const stMotor_Control& block);
  bool CR_Move(std::uint32_t steps, bool backwards);
  bool TPUCR_Move(std::uint32_t target, bool backwards);
  bool TPU_FBCR_move_to_cal_pos();

  // CCD timing.
  bool Send_CCD_Drive_Cmd(std::uint8_t ccdMode, bool clock10);
  bool Send_Acc_Time();
  bool TPU_Send_Acc_Time(const stShift& s);
  void Generate_Event_Pattern(const stCCD_Time& t, bool clock10);
  bool Send_Event_Pattern();
  bool Send_Shift_Time_2(const stScanning_Param& p);
  void Init_Prev_CCD_Setting();
  void Init_Prev_Acc_Time() {
    Prev_CCD_Time_param = {};
    prevTimingValid_ = false;
  }
  const std::array<std::uint32_t, 64>& EventWords() const { return eventWords_; }

  // Line timing.
  void Calc_Sht_Time_Req_Type_1(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                std::uint32_t A) const;
  void Calc_Sht_Time_Req_Type_2(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                std::uint32_t A) const;
  void Calc_Sht_Time_Req_Type_1_TPU(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift) const;
  void Calc_Sht_Time_Req_Type_2_TPU(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift,
                                    std::uint32_t A) const;
  void Calc_Sht_Time_Req_Type_1_PICE(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift) const;
  void Calc_Sht_Time_Req_Type_2_PICE(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift) const;
  void Calc_Sht_Time_Req_Type_3_TPU(const stScanning_Param& p, stShift* shift);
  void Calc_Sht_Time_Req_Type_6_TPU(const stScanning_Param& p, stShift* shift, const stSH_SETTING& setting,
                                    std::uint8_t mask) const;
  void Calc_OE_Time();
  bool Check_10MHz_Clock() const;

  // Front end.
  bool init_AFE();
  bool Write_AFE(std::uint8_t type);
  bool Read_AFE();
  bool Read_AFE_Preview(std::uint8_t which);
  bool Set_TPU_AFE(const stScanning_Param& p, std::uint8_t type);
  void Init_Prev_ADC_Setting();
  static std::uint8_t Convert_Gain_to_Reg(std::uint16_t factor);
  static std::uint16_t Calculate_ADC_Gain_Actual(std::uint16_t reg);
  bool Calculate_ADC_Offset(std::uint8_t channel, std::uint32_t average, std::uint16_t bit, bool done);
  static std::uint8_t Check_Aloc_Gain(std::uint8_t* gain, std::uint32_t level, stALOCTable_Param table,
                                      stGainTable_Param limits);
  static std::uint8_t Check_Aloc_Level(std::uint32_t level, stALOCTable_Param table);
  static void Calculate_ADC_Gain(std::uint8_t* gain, std::uint32_t level, std::uint32_t target,
                                 stGainTable_Param limits);

  // Gamma.
  static void Set_LUT(const stScanning_Param& p, std::uint16_t* out, const std::uint8_t* host, std::uint8_t f);
  bool Send_Gamma(std::uint8_t channel, std::span<const std::uint16_t> table);

  // Programming of one pass.
  bool Set_Scan_Param(const stScanning_Param& p);
  bool Send_Graphic_Process_Param();
  bool Send_Image_Offset(const stScanning_Param& p);
  bool Send_Light_Intensity();
  bool Send_Gamma_Param(const stScanning_Param& p);

  // Flatbed calibration.
  bool calibrate(stScanning_Param p);
  bool aloc(const stScanning_Param& p);
  bool aboc(const stScanning_Param& p);
  bool aloc_check_level(const stScanning_Param& p);
  bool ALOC_Readjust_Acc_Time(const stScanning_Param& p, std::uint8_t kind);
  bool Scan_Readjust_Acc_Time(const stScanning_Param& p);
  bool LED_Calibrate(const stScanning_Param& p);
  bool get_ODT_status();
  bool Preview_Check_Level(const stScanning_Param& p);
  bool ReadImageFrScanner(std::vector<std::uint8_t>& buffer, std::uint32_t size);

  // Flatbed shading.
  bool Shading_Correction(const stScanning_Param& p);
  bool Black_Offset(const stScanning_Param& p);
  bool Shading_White(const stScanning_Param& p);
  bool Shading_Black(const stScanning_Param& p);
  bool Build_Shading_Table(stShading flags, const stScanning_Param& p);
  void Shading_Black_Calc(const stScanning_Param& p);
  void Shading_White_Calc();

  // Film unit: 1 prepared, 4 a holder or mat problem (or a failed step), 0 a device error.
  std::uint8_t init_TPU_scan(std::uint8_t flag);
  bool TPU_Doc_Mat_Detect();
  std::uint16_t TPU_AutoAlign(std::uint8_t source);
  bool TPU_calibrate(const stScanning_Param& p);
  bool TPU_aloc_ltime(const stScanning_Param& p, std::uint8_t mask) {
    return TPU_aloc_ltime_of(p, mask, kPurposePositiveTime);
  }
  bool TPU_aloc_nega_ltime(const stScanning_Param& p, std::uint8_t mask) {
    return TPU_aloc_ltime_of(p, mask, kPurposeNegativeTime);
  }
  static std::uint8_t TPU_Check_Aloc_ltime(std::uint32_t* t, std::uint32_t level, std::uint32_t shortest,
                                           std::uint32_t longest, stALOCTable_Param levels);
  bool TPU_aloc_gain(const stScanning_Param& p, std::uint8_t mask);
  bool TPU_ALOC_Readjust_Acc_Time(const stScanning_Param& p, std::uint8_t mode);
  bool TPU_ALOC_Readjust_Scan_Gain(const stScanning_Param& p);
  bool TPU_Scan_Readjust_Acc_Time(const stScanning_Param& p);
  bool TPU_aboc(const stScanning_Param& p, std::uint8_t mask);
  bool TPU_Shading_Correction(const stScanning_Param& p);
  bool TPU_Black_Offset(const stScanning_Param& p);
  bool TPU_Shading_White(const stScanning_Param& p);
  bool TPU_Shading_Black(const stScanning_Param& p);
  // The holder-hole scan and its registration, between the alignment and the scan; true when it went through.
  bool TPU_DICE_HoleScan_Run(std::uint32_t flatbedSteps, std::uint32_t filmSteps);
  bool IR_calibrate(const stScanning_Param& p);
  bool IR_aloc(const stScanning_Param& p);
  bool IR_aboc(const stScanning_Param& p, std::uint8_t mask);
  bool IR_Shading_Correction(const stScanning_Param& p);
  bool IR_Black_Offset(const stScanning_Param& p);
  bool IR_Shading_White(const stScanning_Param& p);
  bool IR_Shading_Black(const stScanning_Param& p);

  // The holder's reference holes and the registration of an infrared pass.
  bool GetOriginInfo(std::uint8_t source);
  bool SendOriginInfo();
  bool TPU_DICE_HoleScan_init(std::uint8_t source);
  bool TPU_DICE_HoleScan_calibrate(const stScanning_Param& p);
  bool TPU_hole_RGB_calibrate(const stScanning_Param& p);
  bool TPU_DICE_HoleScan(stScanning_Param& p);
  bool TPU_DICE_HoleFind(std::uint8_t, const std::vector<std::uint8_t>& stripA, const std::vector<std::uint8_t>& stripB,
                         std::uint8_t threshold, const stScanning_Param& p);
  bool TPU_DICE_Calculation(std::int8_t fromDevice, stScanning_Param* p);
  std::array<std::uint8_t, 10> Or_param{};  // the flatbed origin record, as read
  TPUOrigin TPUOr_param;
  stScanning_Param TPUHD_Param;
  std::uint32_t mainscan_comp = 100000;
  std::int16_t subscan_comp = 0;

  // Dual light.
  bool PICE_calibrate(const stScanning_Param& p);
  bool FB_aloc_ltime(const stScanning_Param& p, std::uint8_t mask);
  bool Shading_Correction_PICE(const stScanning_Param& p);
  bool Shading_White_Sub(const stScanning_Param& p);
  bool Build_Shading_Table_PICE(const stScanning_Param& p, stShading flags);
  void Shading_Black_Calc_Sub(const stScanning_Param& p);
  void Shading_White_Calc_Sub(const stScanning_Param& p);
  std::vector<std::uint16_t> Sub_White_Data, Sub_Black_Data;
  bool Set_Subline();
  std::array<std::uint32_t, 3> PICE_Times{};  // the front lamp's light-on time per colour

  // Set once the device has been prepared for a first scan.
  bool prepared = false;

  // Lamp test of ESC CB (light code 10), E5 (1), E6 (8) and D1 (10, light off). Step 1 measures and hands out the
  // red plane, step 0 the green one, step 2 the blue one and forgets the measurement.
  bool Lamp_Test(std::span<std::uint8_t> out, std::uint8_t step, bool lightOn, std::uint8_t code, std::uint8_t source,
                 SetupHostTable& table);
  bool Lamp_Test_Scan(std::uint8_t source, bool lightOn, std::uint8_t code);
  std::uint32_t LampTestPlaneLength(std::uint8_t source) const;
  std::vector<std::uint8_t> Lamp_Test_Buffer;
  std::array<std::uint32_t, 3> dustThresholds{30000, 30000, 30000};

  // The scan's working parameters and state, which the command engine fills.
  stScanning_Param ESC_G_Scan_Param;
  DeviceScanState scan;
  std::array<std::uint8_t, 3> User_Exposure{10, 10, 10};
  std::uint8_t IR_Standard = 1;
  bool Fatal_Flag = false;
  std::uint8_t Window_Error = 0, Holder_Error = 0;

  // Calibration results and caches.
  stSH_SETTING stShiftSetting;
  std::array<stShift, 6> stAcc{};
  stCCD_Time CCD_Time_param, Prev_CCD_Time_param;
  std::array<std::uint32_t, 3> SHST_Time_param{};
  std::array<std::uint32_t, 4> LED_Time_param{};
  stSet_param Set_param;
  stMotor_Control Motor_Control_param;
  stMotor_Control2 Motor_Control_param2;
  std::vector<std::uint16_t> stepTable;  // the step periods of the pass being programmed
  stADC ADC_param, Prev_ADC_param;
  std::array<std::uint16_t, 3> AFE_Offset{128, 128, 128};
  std::array<std::uint8_t, 3> AFE_Gain{};
  std::array<std::uint32_t, 3> AFE_Gain_Factor{1000, 1000, 1000};
  std::array<std::uint8_t, 3> Nega_Gain{};
  stCali_param Cali_param;
  std::array<std::uint8_t, 13> ODT_Status{};
  std::array<std::uint16_t, 6> Black_Offset_Param{};
  stShading Shading_param;
  std::vector<std::uint16_t> White_Data, Black_Data, Shading_Table;
  std::vector<std::uint8_t> Cal_Image;
  std::uint8_t OE_param = 0;

  // The blocks of the last pass that was programmed, as they went to the device.
  struct GraphicProcess {
    std::uint16_t firstPixel = 0, endPixel = 0;
    std::uint32_t lines = 0;
    std::uint8_t reduction = 0, stepNum = 0, stepDen = 0, shading = 0, scanFlag = 0, colorFlag = 0;
    std::uint8_t shiftByte = 0, subShiftByte = 0, threshold = 0, motion = 0;
    std::uint16_t linesPerRead = 0;
  } Graphic_Process_param;
  std::array<std::uint16_t, 12> Image_Offset_param{};
  std::array<std::uint16_t, 6> SIL_param{};

 private:
  void Set_Graphic_Process(const stScanning_Param& p);
  void Set_Light_Intensity(const stScanning_Param& p);
  void WindowTiming(const stScanning_Param& p, std::uint32_t s, std::uint32_t w, stShift* shift, std::uint32_t K,
                    bool evenRounding) const;
  bool CompareAndStoreTiming();
  // One pass of 8-bit RGB lines: the maximum of each plane over the lines' mean.
  std::array<std::uint32_t, 3> LineMaxima(std::uint32_t width, std::uint32_t lines) const;
  void SetLightTimes(std::uint8_t lamp, std::uint32_t time);
  bool PassOf(const stScanning_Param& p, std::uint32_t lines, std::uint32_t bytesPerLine, bool start);
  // After a level calibration that did not settle: up to five readjustments of the light by the channel masks.
  bool ReadjustUntilSettled(bool settled, const std::function<bool(std::uint8_t)>& readjust);
  // Light level, offsets, level check and the scan's light-on time for the flatbed lamp.
  bool CalibrateMainLamp(const stScanning_Param& p);
  // A calibration pass of `lines` lines at 1600 dpi, from a copy of the scan's parameters.
  stScanning_Param CalibrationBlock(const stScanning_Param& p, std::uint32_t start, std::uint32_t width,
                                    std::uint32_t lines, std::uint8_t depth, std::uint8_t purpose,
                                    const stShift& shift) const;
  stScanning_Param FilmBlock(const stScanning_Param& p, std::uint32_t start, std::uint32_t width, std::uint32_t lines,
                             std::uint8_t depth, std::uint8_t purpose, const stShift& shift) const {
    stScanning_Param block = CalibrationBlock(p, start, width, lines, depth, purpose, shift);
    block.Lamp = kLampFilm;
    return block;
  }
  stScanning_Param FlatbedBlock(const stScanning_Param& p, std::uint32_t start, std::uint32_t width,
                                std::uint32_t lines, std::uint8_t depth, std::uint8_t purpose,
                                const stShift& shift) const;
  // Times and sets the four-line read of the white strip that levels the gains, and clears the last masks: its width
  // and whether the scanner took the settings come back through the references.
  stScanning_Param FlatbedLevelBlock(const stScanning_Param& p, std::uint32_t& width, bool& set);
  // The dark line of the scan window from `reads` reads of `perRead` lines, into Black_Data.
  bool ReadBlackLine(const stScanning_Param& block, std::uint32_t reads, std::uint32_t perRead);
  // Per channel, the mean of four lines' maxima.
  std::array<std::uint32_t, 3> FilmLevels(std::uint32_t width) const;
  bool TPU_aloc_ltime_of(const stScanning_Param& p, std::uint8_t mask, std::uint8_t purpose);
  void FilmDarkTiming(const stScanning_Param& p, std::uint32_t start, std::uint32_t width, stShift* record);
  std::uint8_t ReportMatProblem();
  std::int16_t OriginCorrection() const;
  // The successive approximation of the three offsets on the masked pixels, 16-bit lines of `width` pixels of which
  // the first `averaged` count.
  struct OffsetSearchStyle {
    bool graphicBeforeFirst = false;  // the window goes out before the first read too
    bool lightOff = false;            // the film unit's light goes off for each read
  };
  bool OffsetSearch(const stScanning_Param& block, std::uint32_t width, std::uint32_t averaged, std::uint8_t mask,
                    OffsetSearchStyle style);
  // From 32 lines of 16-bit samples in Cal_Image: per sample, the largest of four 8-line means.
  void KeepBrightestGroupMeans(std::vector<std::uint16_t>& white, std::size_t entries);
  void AddLines(std::vector<std::uint32_t>& sums, std::uint32_t lines) const;
  // The dark level of each channel over the first `averaged` pixels of 16-bit lines in Cal_Image, into
  // Black_Offset_Param; split gives the even- and odd-indexed pixels a value each.
  void DarkLevels(std::uint32_t width, std::uint32_t averaged, std::uint32_t lines, bool split, bool evenFirst);
  // The black line from its sums, smoothed along each sensor row.
  void AverageBlack(const std::vector<std::uint32_t>& sums, std::uint32_t lines, std::uint8_t mode);
  void RaiseExposureFor(std::uint32_t start, std::uint32_t count);
  std::size_t lampTestPlane_ = 0;

  Channel& channel_;
  std::uint8_t prevDrive_ = 255;
  std::array<std::uint32_t, 64> prevEvents_{};
  bool prevTimingValid_ = false;
  std::array<std::uint32_t, 64> eventWords_{};
  std::array<std::uint8_t, 256> Event_Pattern_Buffer{};
};

}  // namespace film::device
