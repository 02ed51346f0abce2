// PageFormats: the file-format plug-in of PageMerger, one entry that takes the save's commands.
#include "imaging/pages/formats/commands.h"
#include "platform/core/api/export.h"

OLVEX_EXPORT std::int16_t OLScanEntry(std::int16_t command, void* block, void* extra) {
  return platform::ExportGuard(std::int16_t{-108}, [&] {
    return pages::formats::RunCommand(command, static_cast<pages::CommandBlock*>(block), extra);
  });
}
