#include "imaging/tone/dialogs/dialog_set.h"

#include "imaging/tone/dialogs/image_control_dialog.h"

namespace tone {

DialogSet MakeDialogs() {
  DialogSet dialogs;
  dialogs.imageControl = std::make_unique<CImageControlDialog>();
  return dialogs;
}

}  // namespace tone
