#include "plugins/care/research/api/research_access.h"

#include "platform/core/api/bytes.h"
#include "platform/events/api/run_loop.h"
#include "platform/http/api/http.h"

namespace care {

std::optional<APLIServerRespondDataModel> APLIAppletServerAccess::ServerAccess(const std::optional<std::string>& url,
                                                                               platform::http::Session* session) const {
  if (!url || url->empty()) return std::nullopt;
  std::optional<APLIServerRespondDataModel> reply;
  platform::http::Options options;
  options.session = session;
  for (int attempt = 1; attempt <= kMostTries; ++attempt) {
    const platform::http::Result result = platform::http::Get(*url, options);
    const long status = result.response.status;
    if (!result.Ok() || status < 200 || status > 299 || result.response.body.empty()) break;
    reply = APLIServerRespondDataModel::DefaultModel(platform::AsBytes(result.response.body));
    if (reply->ServerRespondState() != kServerBusyState || attempt == kMostTries) break;
    platform::RunLoop::Current()->RunFor(kRetryPause);
  }
  return reply;
}

}  // namespace care
