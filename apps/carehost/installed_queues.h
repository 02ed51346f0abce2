// The downloader's printer from the installed print queues, for when the preference file names none.
#pragma once

#include <memory>

#include "apps/carehost/preferences.h"

namespace carehost {

std::unique_ptr<PrinterQueueSource> MakeInstalledQueues();

}  // namespace carehost
