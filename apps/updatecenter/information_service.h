// The information service framework in the updater's private frameworks folder: the user's country and
// languages, and whether the region is American.
#pragma once

#include <memory>

#include "update/engine/api/facts.h"

namespace updatecenter {

// Null when the framework cannot be loaded.
std::unique_ptr<update::InformationFacts> LoadInformationService();

}  // namespace updatecenter
