// The research programme's status query and its reply, under the updater's names. They are the research plug-in's
// own classes: the updater sends them the same way and reads the same lines.
#pragma once

#include "plugins/care/research/api/research_query.h"
#include "plugins/care/research/api/research_reply.h"

namespace update {

// The updater gives the printer's model name as it stands, with `SetDeviceIDAsGiven`.
using AppletServerAccessDataModel = care::APLIAppletServerAccessDataModel;
using AppletServerRespondDataModel = care::APLIServerRespondDataModel;

}  // namespace update
