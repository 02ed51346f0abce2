// The one holder of the callbacks that the plug-in's controls install on their dialog items. It lives from the
// plug-in's initialisation to its finalisation.
#pragma once

namespace tone {

class CSubclassManager {
 public:
  virtual ~CSubclassManager() = default;
};

}  // namespace tone
