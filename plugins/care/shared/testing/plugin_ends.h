// The ends that plug-ins announce while a test watches: each notice's result in the order they came, nothing where a
// notice carries none.
#pragma once

#include <optional>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/events/api/notification_center.h"

namespace care::testing {

class PluginEnds {
 public:
  PluginEnds()
      : observation_(carehost::kPluginDidEndNotification, nullptr, [this](const platform::Notification& notice) {
          results.push_back(carehost::PluginDidEndResult(notice));
        }) {}
  PluginEnds(const PluginEnds&) = delete;
  PluginEnds& operator=(const PluginEnds&) = delete;

  // The last end's result; nothing before the first end.
  std::optional<bool> Last() const { return results.empty() ? std::nullopt : results.back(); }

  std::vector<std::optional<bool>> results;

 private:
  platform::Observation observation_;
};

}  // namespace care::testing
