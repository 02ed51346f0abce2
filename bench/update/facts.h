// What the update benchmarks tell the engine about the computer and its devices: a German computer with English texts,
// and a fixed list of registered models.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/engine/api/facts.h"

namespace bench {

class ModelFacts : public update::DeviceFacts {
 public:
  // The printers' list is the registered one, or none.
  ModelFacts(std::vector<std::string> registered, bool printersToo)
      : registered_(std::move(registered)), printersToo_(printersToo) {}

  std::optional<std::vector<std::string>> RegistrationModelList() override { return registered_; }
  std::optional<std::vector<std::string>> PrinterModelList() override {
    return printersToo_ ? std::optional(registered_) : std::nullopt;
  }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }

 private:
  std::vector<std::string> registered_;
  bool printersToo_;
};

class GermanComputer : public update::InformationFacts {
 public:
  std::optional<std::string> CountryCode() override { return "DE"; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return false; }
};

}  // namespace bench
