#include "apps/updatecenter/information_service.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/api/bundle.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/settings.h"

namespace updatecenter {
namespace {

using TextEntry = char*();
using FlagEntry = unsigned char();
using AddressEntry = char*(const char* const* keys, const char* const* values, std::int32_t count);

class InformationService : public update::InformationFacts {
 public:
  explicit InformationService(platform::BundlePtr bundle) : bundle_(std::move(bundle)) {
    bundle_->Bind("OlvexInformationService_getCountry", country_);
    bundle_->Bind("OlvexInformationService_getLanguage", language_);
    bundle_->Bind("OlvexInformationService_getCentralizationLanguage", centralization_);
    bundle_->Bind("OlvexInformationService_checkAmericanByRegion", american_);
    bundle_->Bind("OlvexInformationService_getGoOlvexURLforPosition", address_);
  }
  std::optional<std::string> CountryCode() override { return Take(country_); }
  std::optional<std::string> LanguageCode() override { return Take(language_); }
  std::optional<std::string> CentralizationLanguageCode() override { return Take(centralization_); }
  bool IsAmericanTimeZone() override { return american_ && american_() == 1; }
  std::optional<std::string> GoOlvexUrl(const update::RedirectQuery& query) override {
    if (!address_) return std::nullopt;
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : query) {
      keys.push_back(key.c_str());
      values.push_back(value.c_str());
    }
    char* text = address_(keys.data(), values.data(), static_cast<std::int32_t>(keys.size()));
    if (!text) return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
  }

 private:
  // The framework hands out texts that it made with malloc.
  static std::optional<std::string> Take(TextEntry* entry) {
    char* text = entry ? entry() : nullptr;
    if (!text) return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
  }
  platform::BundlePtr bundle_;
  TextEntry* country_ = nullptr;
  TextEntry* language_ = nullptr;
  TextEntry* centralization_ = nullptr;
  FlagEntry* american_ = nullptr;
  AddressEntry* address_ = nullptr;
};

}  // namespace

std::unique_ptr<update::InformationFacts> LoadInformationService() {
  const platform::BundlePtr app = update::ApplicationBundle();
  platform::BundlePtr bundle;
  if (app) {
    bundle = platform::OpenBundle(app->FolderPath(platform::BundleFolder::kFrameworks) +
                                  "/OlvexInformationService.framework");
  }
  if (!bundle || !bundle->Load()) {
    update::WriteLog("error *** OlvexInformationService.framework Load Error.");
    return nullptr;
  }
  return std::make_unique<InformationService>(std::move(bundle));
}

}  // namespace updatecenter
