#include "net/streamkit/send/request_rules.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "net/base/api/exception.h"
#include "net/base/api/xml_element.h"

#include "net/streamkit/stream/stream_api.h"

namespace net {

namespace {

constexpr std::int32_t kMostResends = 255;

}  // namespace

int convertError(kvg::KVERR result) {
  const auto code = static_cast<std::uint32_t>(result);
  if (code == kvg::KVERR_SUCCESS) return kStreamSuccess;
  if (code == kvg::KVERR_TIMEOUT) return kRecvTimeout;
  if (code == 0x80004006) return kCancelled;  // The operation was cancelled.
  const auto within = [code](std::uint32_t first, std::uint32_t last) { return code >= first && code <= last; };
  if (code == 0x80001000 || within(0x80002000, 0x80002007) || within(0x80003000, 0x80003004) ||
      within(0x80004000, 0x80004005)) {
    return kPacketFailure;
  }
  return kUnexpected;
}

std::optional<std::int32_t> SettingNumber(std::string_view text, std::int32_t fallback, std::int32_t minimum) {
  // One sign in front, either way; a number of more digits than 64 bits hold is as far out as its sign says.
  const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
  const std::string_view digits = plus ? text.substr(1) : text;
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
    return std::nullopt;
  if (error == std::errc::result_out_of_range) value = digits[0] == '-' ? INT64_MIN : INT64_MAX;
  if (value < minimum) return fallback;
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
}

TimingSettings ReadTimingSettings(const COVXmlElement* root, const TimingDefaults& defaults) {
  TimingSettings read;
  const struct {
    const char* name;
    std::int32_t fallback, minimum;
    std::optional<std::int32_t> TimingSettings::*value;
  } numbers[] = {
      {"TimeOut", defaults.timeOut, 0, &TimingSettings::timeOut},
      {"Retry", defaults.retry, 0, &TimingSettings::retry},
      {"RetryInterval", defaults.retryInterval, 1, &TimingSettings::retryInterval},
  };
  for (const auto& number : numbers) {
    const COVXmlElement* element = root ? root->GetFirstElementByTagName(number.name) : nullptr;
    if (!element) continue;
    read.*number.value = SettingNumber(ValueText(*element).View(), number.fallback, number.minimum);
    if (!(read.*number.value)) read.accepted = false;
  }
  return read;
}

RequestTiming Timing(std::int32_t retry, std::int32_t interval, std::int32_t timeout) {
  // The library resends at most 255 times and keeps its previous count for a larger one: more is sent as the most.
  const std::int32_t resends = std::clamp(retry, 0, kMostResends);
  const std::int64_t tries = std::int64_t{resends} + 1;
  std::int64_t perTry = interval;
  if (perTry * tries < timeout) perTry = timeout / tries;
  return {.retry = resends, .portTimeout = static_cast<std::int32_t>(std::min<std::int64_t>(perTry, INT32_MAX))};
}

std::int64_t ReceiveWait(std::int32_t retry, std::int32_t interval, std::int32_t timeout) {
  return std::max((std::int64_t{retry} + 1) * interval, std::int64_t{timeout});
}

int SettingsReadFailure() {
  try {
    throw;
  } catch (EOVException* thrown) {
    const ExceptionPtr error(thrown);
    if (dynamic_cast<EOVMemoryAllocException*>(thrown)) return kInitFailure;
    return dynamic_cast<EOVXmlException*>(thrown) ? kDocumentRefused : kUnexpected;
  } catch (const std::bad_alloc&) {
    return kInitFailure;
  } catch (...) {
    return kUnexpected;
  }
}

}  // namespace net
