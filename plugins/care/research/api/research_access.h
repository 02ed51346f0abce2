// Asks the research server for its status, again while it answers that it is busy.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/core/api/clock.h"
#include "plugins/care/research/api/research_reply.h"

namespace platform::http {
class Session;
}

namespace care {

class APLIAppletServerAccess {
 public:
  static constexpr int kMostTries = 4;
  static constexpr platform::Duration kRetryPause = std::chrono::seconds(3);

  // The reply to a GET of `url`: a busy reply is asked again up to four times in all, 3 s apart, with the current
  // run loop running meanwhile. No reply (no bytes, or a status that is no success) ends the asking at once with
  // the reply before it, if any. A session, when given, carries the exchanges over its kept connections; a cancel
  // flag, when given, ends the exchange and the asking once raised.
  std::optional<APLIServerRespondDataModel> ServerAccess(const std::optional<std::string>& url,
                                                         platform::http::Session* session = nullptr,
                                                         const std::atomic<bool>* cancel = nullptr) const;
};

}  // namespace care
