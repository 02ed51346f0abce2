#include "sim/updateserver/catalogue.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "platform/core/api/property_list.h"

namespace sim::update {
namespace {

using platform::PropertyList;

constexpr std::string_view kCrLf = "\r\n";

std::optional<std::string> BlockText(const PropertyList& block) {
  const auto* name = block.Find<std::string>("Name");
  if (name == nullptr) return std::nullopt;
  std::string text = "[" + *name;
  if (const auto* architectures = block.Find<PropertyList::Array>("Architectures")) {
    for (const PropertyList& architecture : *architectures) {
      const auto* value = architecture.As<std::string>();
      if (value == nullptr) return std::nullopt;
      text += ";" + *value;
    }
  } else {
    text += ";MacI10";
  }
  text += "]";
  text += kCrLf;
  if (const auto* keys = block.Find<PropertyList::Dictionary>("Keys")) {
    for (const auto& [key, value] : *keys) {
      const auto* string = value.As<std::string>();
      if (string == nullptr) return std::nullopt;
      text += key + "=" + *string;
      text += kCrLf;
    }
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> Parameters(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> parameters;
  std::size_t start = 0;
  while (start <= query.size()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (!pair.empty()) {
      parameters.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return parameters;
}

}  // namespace

std::optional<Catalogue> Catalogue::Load(const std::string& file) {
  const auto list = PropertyList::Read(platform::FileRef(file));
  if (!list || list->As<PropertyList::Dictionary>() == nullptr) {
    std::cerr << "olvex-update-server: " << file << " is no catalogue\n";
    return std::nullopt;
  }
  const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
  Catalogue catalogue;
  if (const auto* lists = list->Find<PropertyList::Dictionary>("Lists")) {
    for (const auto& [name, value] : *lists) {
      if (const auto* raw = value.As<std::string>()) {
        catalogue.lists_[name] = *raw;
        continue;
      }
      const auto* blocks = value.As<PropertyList::Array>();
      if (blocks == nullptr) {
        std::cerr << "olvex-update-server: list " << name << " is neither blocks nor a text\n";
        return std::nullopt;
      }
      std::string text;
      for (const PropertyList& block : *blocks) {
        const auto part = BlockText(block);
        if (!part) {
          std::cerr << "olvex-update-server: a block of list " << name << " has no Name or a value that is no text\n";
          return std::nullopt;
        }
        text += *part;
      }
      catalogue.lists_[name] = text;
    }
  }
  if (const auto* files = list->Find<PropertyList::Dictionary>("Files")) {
    for (const auto& [urlPath, value] : *files) {
      ServedFile served;
      const auto* path = value.As<std::string>() ? value.As<std::string>() : value.Find<std::string>("Path");
      if (path == nullptr) {
        std::cerr << "olvex-update-server: file " << urlPath << " has no Path\n";
        return std::nullopt;
      }
      served.path = (folder / *path).string();
      if (const auto* type = value.Find<std::string>("ContentType")) served.contentType = *type;
      catalogue.files_[urlPath] = served;
    }
  }
  return catalogue;
}

std::optional<std::string> Catalogue::ListReply(const std::string& name) const {
  const auto found = lists_.find(name);
  return found == lists_.end() ? std::nullopt : std::optional(found->second);
}

const ServedFile* Catalogue::File(const std::string& urlPath) const {
  const auto found = files_.find(urlPath);
  return found == files_.end() ? nullptr : &found->second;
}

std::optional<std::string> ListNameOfQuery(const std::string& query) {
  std::vector<std::string> products;
  std::string cti;
  bool hasLanguage = false;
  for (const auto& [key, value] : Parameters(query)) {
    if (key == "PR") products.push_back(value);
    if (key == "CTI") cti = value;
    if (key == "LG2") hasLanguage = true;
  }
  if (!hasLanguage || cti.empty()) return std::nullopt;
  const auto has = [&](std::string_view product) { return std::ranges::find(products, product) != products.end(); };
  const bool laserOnly = products == std::vector<std::string>{"LA"};
  if (cti == "60") return "ModelList";
  if (has("SW")) return cti == "61" ? std::string("SoftwareList") : "SoftwareList" + cti;
  if (cti == "64") return "RCXFileList";
  if (cti == "63") return "FirmwareInformation";
  if (cti == "4") return laserOnly ? "LaserPrinterDriver" : "PrinterDriver";
  if (cti == "45") return laserOnly ? "PostScriptForLaser" : "PostScript";
  if (cti == "15" && products.size() == 1) return "Scanner" + products.front();
  if (cti == "81") return "Manuals";
  return std::nullopt;
}

}  // namespace sim::update
