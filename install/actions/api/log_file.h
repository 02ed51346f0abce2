// The setup log, OLVEX/olsetup.log in the preferences folder: UTF-8 with a mark, one record per line ending in a
// carriage return, each record one append. It never rotates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace install::actions {

enum FunctionGoingT : std::int32_t { kGoingIn = 0, kGoingOut = 1, kGoingValue = 2, kGoingInOut = 3 };

struct LogRect {
  double x = 0, y = 0, width = 0, height = 0;
};

class CLogFile {
 public:
  using Text = const std::optional<std::string>&;
  // The switch is off until start-up turns it on; while it is off nothing is written or created.
  static void SetLogging(bool on);
  static bool IsLogging();
  static void WriteLogMsgLv1(Text text);
  static void WriteLogInfoLv1(Text className, Text function, FunctionGoingT going, Text text);
  static void WriteLogNSStringLv1(Text className, Text function, Text label, Text text);
  static void WriteLogDescriptionLv1(Text className, Text function, Text label, Text description);
  static void WriteLogBoolLv1(Text className, Text function, Text label, bool value);
  static void WriteLogLongLv1(Text className, Text function, Text label, std::int32_t value);
  static void WriteLogULongLv1(Text className, Text function, Text label, std::uint32_t value);
  static void WriteLogDoubleLv1(Text className, Text function, Text label, double value);
  static void WriteLogFloatLv1(Text className, Text function, Text label, float value);
  static void WriteLogNSRectLv1(Text className, Text function, Text label, const LogRect* rect);
  static void WriteLogInfoRtnNSDictionaryLv1(Text className, Text function, Text description);
  static void WriteLogInfoRtnBoolLv1(Text className, Text function, bool value);
  static void WriteLogInfoRtnLongLv1(Text className, Text function, std::int32_t value);
  static void WriteLogInfoRtnULongLv1(Text className, Text function, std::uint32_t value);
  static void WriteLogInfoRtnDoubleLv1(Text className, Text function, double value);
  static void WriteLogInfoRtnNoValueLv1(Text className, Text function);
  static int GetLogFileHandle();  // -1 when there is none
  static void AddFunctionGoingType(std::string& text, FunctionGoingT going);
};

}  // namespace install::actions
