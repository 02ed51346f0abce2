// The page-arrangement dialog: the pages as thumbnails, to be ordered, turned and deleted before they are saved.
#pragma once

#include <cstdint>

#include "imaging/pages/api/page_merger.h"

namespace pages {

class CMultiImageLibApp;

struct ArrangeArguments {
  CMultiImageLibApp* app;
  const tagMFImageInfo* workList;
  const tagMFImageInfo* callerList;
  MF_FILE_SAVE_SETTING* settings;
  HelpProc help;
  ModalFilterProc filter;
  bool allowDuplex;
};

// The dialog's result: 0 when the pages were saved, 214 when it was cancelled, or the save's failure.
std::int32_t RunArrangeDialog(const ArrangeArguments& arguments);

}  // namespace pages
