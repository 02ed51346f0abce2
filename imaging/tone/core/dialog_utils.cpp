#include "imaging/tone/core/dialog_utils.h"

#include <cmath>
#include <cstring>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/resource_guard.h"

namespace tone {
namespace {

constexpr std::int32_t kNeutralGamma = 18;

}  // namespace

int LoadString(void*, std::uint32_t id, char* buffer, int) {
  const CAutoSetResource plugInResources(1);
  const platform::Result<platform::Bytes> text = platform::GetResource('STR ', static_cast<std::int16_t>(id));
  if (!text || text->empty()) return 0;
  const std::size_t length = std::min<std::size_t>((*text)[0], text->size() - 1);
  std::memcpy(buffer, text->data() + 1, length);
  buffer[length] = '\0';
  return static_cast<int>(text->size());
}

std::string LoadString(std::uint32_t id) {
  char buffer[256] = {};
  LoadString(nullptr, id, buffer, 255);
  return buffer;
}

double DisplayExponent(std::int32_t screenGamma) {
  // A host that says nothing sensible about its screen would make the exponent infinite or negative.
  if (screenGamma <= 0) screenGamma = kNeutralGamma;
  return 18.0 / screenGamma;
}

double ConvertedXAxis(std::int32_t x, std::int32_t screenGamma, std::int16_t filmType) {
  const double v = 255.0 * std::pow(x / 255.0, DisplayExponent(screenGamma));
  return filmType == 0 || filmType == 3 ? 255.0 - v : v;
}

double ConvertedYAxis(std::int32_t x, double count, std::int32_t screenGamma) {
  const double e = DisplayExponent(screenGamma);
  const double b = x / 255.0;
  const double s = b == 0.0 && e < 1.0 ? 0.0 : e * std::pow(b, e - 1.0);
  return s == 0.0 ? 0.0 : count / s;
}

double GetConvertedXAxis(std::int32_t x) {
  if (!g_lpPlugInData) return x;
  const std::int32_t gamma = g_lpPlugInData->GetScreenGamma();
  return ConvertedXAxis(x, gamma, g_lpPlugInData->GetFilmType());
}

double GetConvertedYAxis(std::int32_t x, double count) {
  if (!g_lpPlugInData) return count;
  return ConvertedYAxis(x, count, g_lpPlugInData->GetScreenGamma());
}

}  // namespace tone
