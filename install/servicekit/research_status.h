// The research server's status as the research invitation judges it: the same query and reply as the research
// plug-in's, read into the two flags by which the invitation decides whether it is offered and whether it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/care/research/api/research_query.h"
#include "plugins/care/research/api/research_reply.h"

namespace servicekit {

struct ResearchStatus {
  // The programme may recruit for this printer: the invitation stays in the chain.
  bool isRecruitment = false;
  // It recruits now, with an installer to offer: the invitation shows.
  bool isAppletRecruitment = false;
  // An error reply's class: 1 to 7 by the hundreds of its code, 8 for any other, 0 for 0.
  std::uint32_t state = 0;
};

// The flags of a reply, line by line; reading stops at the first line that fails.
ResearchStatus JudgeResearchReply(const care::APLIServerRespondDataModel& reply);

class GdsAppletServerAccessController {
 public:
  GdsAppletServerAccessController(std::string deviceID, std::string baseURL, std::string region);
  // The query, asked again while the server is busy (four times at most, 3 s apart); absent without an answer.
  std::optional<care::APLIServerRespondDataModel> CheckPrinterStatus() const;
  std::optional<std::string> AppletServerURLString() const { return query_.AppletServerURLString(); }
  const std::string& AppletBaseURL() const { return baseURL_; }
  const std::string& DeviceID() const { return deviceID_; }

 private:
  std::string deviceID_;
  std::string baseURL_;
  care::APLIAppletServerAccessDataModel query_;
};

}  // namespace servicekit
