// Loads the input as a definition package. What loads must save, and what is saved must load. Saving must then settle:
// a second round gives the same bytes. (The first may still change them: a document that the input names by an item
// of its own is saved under its root's name, which the next load takes.)
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/engine/api/define_loader.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Load(COVDefineLoader& loader, const std::uint8_t* data, std::size_t size) {
  try {
    loader.Load(data, static_cast<std::int32_t>(size));
    return true;
  } catch (EOVException* error) {
    error->Destroy();
    return false;
  }
}

// Empty when the loader cannot be saved (a script refused halfway leaves what it had).
std::vector<std::uint8_t> Saved(COVDefineLoader& loader, bool& saved) {
  COVMemoryStream out;
  saved = true;
  try {
    loader.Save(out);
  } catch (EOVException* error) {
    error->Destroy();
    saved = false;
    return {};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out.GetDataLength()));
  out.Open(OPEN_MODE_READ);
  if (!bytes.empty()) out.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  COVDefineLoader first;
  if (!Load(first, data, size)) return 0;
  bool saved = false;
  const std::vector<std::uint8_t> once = Saved(first, saved);
  if (!saved) return 0;
  COVDefineLoader second;
  Require(Load(second, once.data(), once.size()));
  const std::vector<std::uint8_t> twice = Saved(second, saved);
  Require(saved);
  COVDefineLoader third;
  Require(Load(third, twice.data(), twice.size()));
  Require(Saved(third, saved) == twice && saved);
  return 0;
}
