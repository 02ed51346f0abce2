// The one holder of the callbacks that the plug-in's controls install on their dialog items. Each callback finds its
// object through the item's owner field, so that one callback serves every control. It lives from the plug-in's
// initialisation to its finalisation.
#pragma once

#include <cstdint>

#include "platform/ui/api/control.h"
#include "platform/ui/api/dialog.h"

namespace tone {

class CControl;
class CPaintCtrl;

class CSubclassManager {
 public:
  CSubclassManager() { InitializeUPP(); }
  virtual ~CSubclassManager() = default;

  // While the control is tracked, each part reaches its object's OnControlAction. 0 for a control that is not bound.
  int SubClassControlAction(CControl* control);
  int UnSubClassControlAction(CControl* control);
  // The pane is drawn by its object from its image. 0 for a pane that is not bound.
  int SubClassUserPane(CPaintCtrl* pane);

  // The callbacks themselves. One for a control that has no object does nothing.
  static void ControlActionProc(platform::ControlRef control, std::int16_t part);
  static void ControlUserPaneDrawProc(platform::DialogRef dialog, std::int16_t item);

 private:
  void InitializeUPP();

  platform::ActionProc m_ActionUPP;
  platform::DrawProc m_DrawUPP;
};

}  // namespace tone
