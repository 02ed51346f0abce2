// The small page that the research invitation shows when the research server sends a text instead of the address
// of a banner page, under the updater's names. It is the research plug-in's page: one file, which the research
// application and the installer services find too, written one way.
#pragma once

#include <string_view>

#include "plugins/care/research/api/research_page.h"

namespace update {

inline constexpr std::string_view kAppletInvitationPage = care::kInvitationPagePath;
using AppletHtmlUtility = care::APLIHtmlUtility;

}  // namespace update
