// The research server's status reply, parsed from any bytes, and its banner page written from what it gave.
#include <cstddef>
#include <cstdint>

#include "plugins/care/research/api/research_page.h"
#include "plugins/care/research/api/research_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  care::APLIServerRespondDataModel reply = care::APLIServerRespondDataModel::DefaultModel({data, size});
  const bool recruiting = reply.IsAppletRecruitment();
  if (reply.AnalyseData() && !recruiting) __builtin_trap();
  (void)reply.BannerURL();
  (void)care::APLIHtmlUtility::PageText(reply.BannerText());
  return 0;
}
