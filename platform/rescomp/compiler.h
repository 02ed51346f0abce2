// Turns resource text into resources. README.md describes the text.
#pragma once

#include <string>
#include <vector>

#include "platform/core/api/resource_map.h"
#include "platform/rescomp/source.h"

namespace rescomp {

struct Input {
  std::string path;
  std::string contents;
};

// Throws an Error at the first mistake.
platform::ResourceMap Compile(std::vector<Input> inputs);

}  // namespace rescomp
