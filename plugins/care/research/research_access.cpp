#include "plugins/care/research/api/research_access.h"

#include <algorithm>

#include "platform/core/api/bytes.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"

namespace care {
namespace {

constexpr platform::Duration kCancelLook = std::chrono::milliseconds(100);

}  // namespace

std::optional<APLIServerRespondDataModel> APLIAppletServerAccess::ServerAccess(const std::optional<std::string>& url,
                                                                               platform::http::Session* session,
                                                                               const std::atomic<bool>* cancel) const {
  if (!url || url->empty()) return std::nullopt;
  std::optional<APLIServerRespondDataModel> reply;
  platform::http::Options options;
  options.session = session;
  options.cancel = cancel;
  for (int attempt = 1; attempt <= kMostTries; ++attempt) {
    const platform::http::Result result = platform::http::Get(*url, options);
    const long status = result.response.status;
    if (!result.Ok() || status < 200 || status > 299 || result.response.body.empty()) break;
    reply = APLIServerRespondDataModel::DefaultModel(platform::AsBytes(result.response.body));
    if (reply->ServerRespondState() != kServerBusyState || attempt == kMostTries) break;
    // The pause looks at the cancel flag now and then, as nothing on this loop tells of it.
    const platform::Deadline pause(kRetryPause);
    while (!pause.Passed() && !(cancel && *cancel)) {
      platform::RunLoop::Current()->RunFor(std::min<platform::Duration>(pause.Remaining(), kCancelLook));
    }
    if (cancel && *cancel) break;
  }
  return reply;
}

}  // namespace care
