/*
 * Builds the four dialog objects and hands them to the caller in one DialogSet, which owns them
 * from then on; a member left out here would stay empty.
 */
#include "imaging/tone/dialogs/dialog_set.h"

#include "imaging/tone/dialogs/color_palette_dialog.h"
#include "imaging/tone/dialogs/image_control_dialog.h"
#include "imaging/tone/dialogs/level_adjustment_dialog.h"
#include "imaging/tone/dialogs/tone_correction_dialog.h"

namespace tone {

DialogSet MakeDialogs() {
  DialogSet dialogs;
  dialogs.imageControl = std::make_unique<CImageControlDialog>();
  dialogs.colorPalette = std::make_unique<CColorPaletteDialog>();
  dialogs.levelAdjustment = std::make_unique<CLevelAdjustmentDialog>();
  dialogs.toneCorrection = std::make_unique<CToneCorrectionDialog>();
  return dialogs;
}

}  // namespace tone
