#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

#include "net/base/api/byte_array.h"
#include "net/base/api/string.h"

// A local date and time, perhaps with a time zone; or a "fax time", which is an hour and a minute only.
// The setters check nothing and cut each field to its width.
class COVDateTime {
 public:
  // "hh:mm", or "YYYY/MM/DD hh:mm:ss" with an optional ".fff" and an optional "+hh:mm". False changes nothing.
  bool Set(const char* text);
  COVString ToString() const;  // Without the milliseconds.
  std::int32_t GetLength() const { return ToString().GetLength(); }

  // SNMP's DateAndTime of 8 or 11 bytes (RFC 2579), or 2 bytes for a fax time. Anything else changes nothing.
  void Set(const std::uint8_t* bytes, std::int32_t length);
  COVByteArray ToByteArray() const;

  void Clear() { value_ = 0; }  // Like both forms of Set(), it never clears the zone or the fax flag.

  int GetYear() const { return Field(kYear, 16); }
  int GetMonth() const { return Field(kMonth); }
  int GetDay() const { return Field(kDay); }
  int GetHour() const { return Field(kHour); }
  int GetMinute() const { return Field(kMinute); }
  int GetSecond() const { return Field(0, 16) / 1000; }
  int GetMillisecond() const { return Field(0, 16) % 1000; }
  void GetDate(int& year, int& month, int& day) const;
  void GetTime(int& hour, int& minute, int& second) const;
  void GetTime(int& hour, int& minute, int& second, int& millisecond) const;
  void GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

  void SetYear(int year) { SetDate(year, GetMonth(), GetDay()); }
  void SetMonth(int month) { SetDate(GetYear(), month, GetDay()); }
  void SetDay(int day) { SetDate(GetYear(), GetMonth(), day); }
  void SetHour(int hour) { SetTime(hour, GetMinute(), GetSecond(), 0); }
  void SetMinute(int minute) { SetTime(GetHour(), minute, GetSecond(), 0); }
  void SetSecond(int second) { SetTime(GetHour(), GetMinute(), second, 0); }
  void SetDate(int year, int month, int day);
  void SetTime(int hour, int minute, int second, int millisecond);
  void SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
  void getDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second, int& millisecond) const {
    GetDate(year, month, day);
    GetTime(hour, minute, second, millisecond);
  }

  // The fields packed from the year downwards, so that the numbers sort as the dates do.
  std::uint64_t GetData() const { return value_; }
  void SetData(std::uint64_t packed) { value_ = packed; }

  bool IsSupportTimeZone() const { return hasZone_; }
  std::int32_t GetTimeZone() const { return zoneMinutes_; }
  void SetTimeZone(std::int32_t minutes);
  bool IsFaxTime() const { return faxTime_; }
  void SetFaxTime(bool faxTime) { faxTime_ = faxTime; }

  COVString GetDateString() const;
  COVString GetTimeString() const;
  COVString GetTimeStringMillSec() const;
  COVString GetFaxTimeString() const;
  COVString GetTimeZoneString() const;
  static COVString zeroPadding(std::int64_t value, int width);

  // The calendar is the machine's local one; zone and milliseconds play no part.
  std::time_t getTimeT() const;  // 0 when there is none.
  void SetData(std::time_t calendarTime);
  void GetSystemTime() { SetData(std::time(nullptr)); }
  std::int64_t GetElapsedTime(const COVDateTime& since) const { return getTimeT() - since.getTimeT(); }
  void CalcTime(std::int64_t seconds);  // Never goes back beyond the epoch.
  void CalcDate(std::int32_t days) { CalcTime(days * std::int64_t{86400}); }

  bool Equals(const COVDateTime& other) const;      // Ignores the fax flag.
  bool operator==(const COVDateTime& other) const;  // Ignores the zones of two fax times.
  std::weak_ordering operator<=>(const COVDateTime& other) const { return value_ <=> other.value_; }

 private:
  static constexpr int kYear = 48, kMonth = 40, kDay = 32, kHour = 24, kMinute = 16;

  int Field(int shift, int bits = 8) const { return static_cast<int>(value_ >> shift & ((1U << bits) - 1)); }
  void SetField(int shift, int bits, std::int64_t field);

  std::uint64_t value_ = 0;
  std::int32_t zoneMinutes_ = 0;
  bool hasZone_ = false;
  bool faxTime_ = false;
};
