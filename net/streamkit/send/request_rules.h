// The arithmetic of a request: result codes of the packet library as stream results, the settings' number rules,
// and the waits that the retries and time-outs give.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/packets/api/kvg.h"

class COVXmlElement;

namespace net {

// The stream result for what an exchange ended with.
int convertError(kvg::KVERR result);

// A numeric setting's text. Nothing for an empty or non-numeric text (the document is refused); the fallback for a
// value below the minimum.
std::optional<std::int32_t> SettingNumber(std::string_view text, std::int32_t fallback, std::int32_t minimum);

struct RequestTiming {
  std::int32_t retry;
  std::int32_t portTimeout;  // Milliseconds per try.
};

// Spreads the handle's time-out over its tries when the tries alone would end sooner. Retry and interval are those
// that the number rules left: at least 0 and at least 1.
RequestTiming Timing(std::int32_t retry, std::int32_t interval, std::int32_t timeout);

// How long a receive waits for an exchange: the longer of all tries and the time-out, in milliseconds.
std::int64_t ReceiveWait(std::int32_t retry, std::int32_t interval, std::int32_t timeout);

// The stream result for a settings document that could not be read. Call it only inside a catch block: it looks at
// the exception being handled, and frees it when it is one of ours.
int SettingsReadFailure();

// TimeOut, Retry and RetryInterval of a settings document, read by the one rule of both documents that give them (a
// handle's settings and the settings given with a device's address): each child of the root that is present is a
// number by SettingNumber, below its least the fallback; one that is not refuses the document. A text that is not one
// whole text throws EOVXmlException.
struct TimingSettings {
  bool accepted = true;
  std::optional<std::int32_t> timeOut, retry, retryInterval;
};
struct TimingDefaults {
  std::int32_t timeOut, retry, retryInterval;
};
TimingSettings ReadTimingSettings(const COVXmlElement* root, const TimingDefaults& defaults);

}  // namespace net
