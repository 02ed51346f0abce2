// The research server's status reply, as the invitation check reads it.
#include <cstddef>
#include <cstdint>

#include "update/engine/api/applet_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  update::AppletServerRespondDataModel reply = update::AppletServerRespondDataModel::DefaultModel({data, size});
  (void)reply.AnalyseData();
  (void)reply.IsAppletRecruitment();
  return 0;
}
