#include "net/base/api/date_time.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "platform/core/api/bytes.h"

namespace {

constexpr std::uint32_t kEpochYear = 1970;

struct Fields {
  std::uint32_t year = kEpochYear, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  std::optional<std::int32_t> zone;
  bool faxTime = false;

  // The day is not checked against the month.
  bool IsValid() const {
    return year >= kEpochYear && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
           second <= 59 && millisecond <= 999;
  }
};

std::optional<std::int32_t> ZoneOffset(char sign, std::int32_t hours, std::int32_t minutes) {
  if (sign != '+' && sign != '-') return std::nullopt;
  return (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
}

std::optional<Fields> ParseText(const COVString& text) {
  const auto number = [&](std::int32_t at, std::int32_t digits = 2) {
    return text.SubString(at, digits).ToULong(0xFFFF);
  };
  const std::int32_t length = text.GetLength();
  if (length == 5 && text[2] == ':') return Fields{.hour = number(0), .minute = number(3), .faxTime = true};

  const bool hasMilliseconds = length == 23 || length == 29, hasZone = length == 25 || length == 29;
  if (length != 19 && !hasMilliseconds && !hasZone) return std::nullopt;
  if (text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (hasMilliseconds && text[19] != '.') return std::nullopt;

  Fields fields{number(0, 4), number(5), number(8), number(11), number(14), number(17)};
  if (hasMilliseconds) fields.millisecond = number(20, 3);

  // A zone that is malformed is ignored, but one that is well-formed and lies nowhere on earth fails.
  if (const std::int32_t at = length - 6;
      hasZone && text[at + 3] == ':' && number(at + 1) <= 13 && number(at + 4) <= 59) {
    fields.zone = ZoneOffset(text[at], number(at + 1), number(at + 4));
    if (fields.zone && (*fields.zone < -12 * 60 || *fields.zone > 13 * 60)) return std::nullopt;
  }
  return fields;
}

std::optional<Fields> ParseBytes(platform::ByteSpan bytes) {
  platform::ByteReader in(bytes);
  if (bytes.size() == 2) return Fields{.hour = in.U8(), .minute = in.U8(), .faxTime = true};
  if (bytes.size() != 8 && bytes.size() != 11) return std::nullopt;

  Fields fields{in.U16(), in.U8(), in.U8(), in.U8(), in.U8(), in.U8(), in.U8() * 100U};
  if (in.AtEnd()) return fields;
  fields.zone = ZoneOffset(static_cast<char>(bytes[8]), bytes[9], bytes[10]);
  return fields.zone && std::abs(*fields.zone) < 14 * 60 ? std::optional(fields) : std::nullopt;
}

bool Apply(const std::optional<Fields>& fields, COVDateTime& target) {
  if (!fields || !fields->IsValid()) return false;
  const Fields& f = *fields;
  target.SetDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
  if (f.zone) target.SetTimeZone(*f.zone);
  if (f.faxTime) target.SetFaxTime(true);
  return true;
}

COVString Joined(std::initializer_list<std::int64_t> numbers, char separator) {
  COVString text;
  for (const std::int64_t number : numbers) {
    if (text.GetLength() > 0) text += separator;
    text += COVDateTime::zeroPadding(number, 2);
  }
  return text;
}

}  // namespace

bool COVDateTime::Set(const char* text) { return Apply(ParseText(text), *this); }

void COVDateTime::Set(const std::uint8_t* bytes, std::int32_t length) {
  if (bytes && length > 0) Apply(ParseBytes(platform::ByteSpan(bytes, length)), *this);
}

COVString COVDateTime::ToString() const {
  if (faxTime_) return GetFaxTimeString();
  COVString text = GetDateString();
  text += ' ';
  text += GetTimeString();
  return text += GetTimeZoneString();
}

COVByteArray COVDateTime::ToByteArray() const {
  platform::ByteWriter out;
  if (faxTime_) return COVByteArray(out.U8(GetHour()).U8(GetMinute()).Written());

  out.U16(GetYear()).U8(GetMonth()).U8(GetDay());
  out.U8(GetHour()).U8(GetMinute()).U8(GetSecond()).U8(GetMillisecond() / 100);
  const std::int64_t minutes = std::abs(std::int64_t{zoneMinutes_});
  if (hasZone_) out.U8(zoneMinutes_ < 0 ? '-' : '+').U8(minutes / 60).U8(minutes % 60);
  return COVByteArray(out.Written());
}

void COVDateTime::GetDate(int& year, int& month, int& day) const {
  year = GetYear();
  month = GetMonth();
  day = GetDay();
}

void COVDateTime::GetTime(int& hour, int& minute, int& second) const {
  hour = GetHour();
  minute = GetMinute();
  second = GetSecond();
}

void COVDateTime::GetTime(int& hour, int& minute, int& second, int& millisecond) const {
  GetTime(hour, minute, second);
  millisecond = GetMillisecond();
}

void COVDateTime::GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
  GetDate(year, month, day);
  GetTime(hour, minute, second);
}

void COVDateTime::SetField(int shift, int bits, std::int64_t field) {
  const std::uint64_t mask = ((std::uint64_t{1} << bits) - 1) << shift;
  value_ = (value_ & ~mask) | (static_cast<std::uint64_t>(field) << shift & mask);
}

void COVDateTime::SetDate(int year, int month, int day) {
  SetField(kYear, 16, year);
  SetField(kMonth, 8, month);
  SetField(kDay, 8, day);
}

void COVDateTime::SetTime(int hour, int minute, int second, int millisecond) {
  SetField(kHour, 8, hour);
  SetField(kMinute, 8, minute);
  SetField(0, 16, (second & 0xFF) * std::int64_t{1000} + millisecond);
}

void COVDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  SetDate(year, month, day);
  SetTime(hour, minute, second, millisecond);
}

void COVDateTime::SetTimeZone(std::int32_t minutes) {
  hasZone_ = true;
  zoneMinutes_ = minutes;
}

COVString COVDateTime::GetDateString() const { return Joined({GetYear(), GetMonth(), GetDay()}, '/'); }
COVString COVDateTime::GetTimeString() const { return Joined({GetHour(), GetMinute(), GetSecond()}, ':'); }
COVString COVDateTime::GetFaxTimeString() const { return Joined({GetHour(), GetMinute()}, ':'); }

COVString COVDateTime::GetTimeStringMillSec() const {
  return (GetTimeString() += '.') += zeroPadding(GetMillisecond(), 3);
}

COVString COVDateTime::GetTimeZoneString() const {
  if (!hasZone_) return {};
  const std::int64_t minutes = std::abs(std::int64_t{zoneMinutes_});
  return COVString(zoneMinutes_ < 0 ? "-" : "+") += Joined({minutes / 60, minutes % 60}, ':');
}

COVString COVDateTime::zeroPadding(std::int64_t value, int width) {
  const std::string digits = std::to_string(value);
  return COVString(std::string(std::max(width - static_cast<int>(digits.size()), 0), '0') + digits);
}

std::time_t COVDateTime::getTimeT() const {
  std::tm local{.tm_sec = GetSecond(),
                .tm_min = GetMinute(),
                .tm_hour = GetHour(),
                .tm_mday = GetDay(),
                .tm_mon = GetMonth() - 1,
                .tm_year = GetYear() - 1900,
                .tm_isdst = -1};
  const std::time_t time = std::mktime(&local);
  return time == -1 ? 0 : time;
}

void COVDateTime::SetData(std::time_t calendarTime) {
  std::tm local{};
  if (!localtime_r(&calendarTime, &local)) return Clear();
  SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0);
}

void COVDateTime::CalcTime(std::int64_t seconds) {
  const std::time_t time = getTimeT() + seconds;
  SetData(seconds < 0 ? std::max<std::time_t>(time, 0) : time);
}

bool COVDateTime::Equals(const COVDateTime& other) const {
  return value_ == other.value_ && hasZone_ == other.hasZone_ && zoneMinutes_ == other.zoneMinutes_;
}

bool COVDateTime::operator==(const COVDateTime& other) const {
  return faxTime_ == other.faxTime_ && (faxTime_ ? value_ == other.value_ : Equals(other));
}
