/*
 * Loads redirection rules once and answers each request from them without remembering earlier
 * ones. Load turns the catalogue's entries into rules and refuses them all when one is bad. Next
 * finds the rule through the query's content number and the step through the path, so the query
 * has to travel along the whole chain. Its results still hold the server placeholder, which
 * WithServer replaces.
 */
#include "sim/updateserver/redirect.h"

#include <algorithm>
#include <iostream>

#include "platform/core/api/property_list.h"

namespace sim::update {
namespace {

using platform::PropertyList;

std::string HomeAddress() { return std::string("{server}") + kHomePath; }

std::optional<RedirectRule> RuleOf(const PropertyList& entry) {
  if (const auto* location = entry.As<std::string>()) return RedirectRule{.location = *location};
  const auto* location = entry.Find<std::string>("Location");
  if (location == nullptr) return std::nullopt;
  RedirectRule rule{.location = *location};
  if (const auto* via = entry.Find<PropertyList::Array>("Via")) {
    for (const PropertyList& step : *via) {
      const auto* path = step.As<std::string>();
      // An intermediate address is a path of this server, and none of the service's own.
      if (path == nullptr || !path->starts_with('/') || *path == kRedirectPath) return std::nullopt;
      rule.via.push_back(*path);
    }
  }
  if (const auto* models = entry.Find<PropertyList::Dictionary>("Models")) {
    for (const auto& [model, address] : *models) {
      const auto* text = address.As<std::string>();
      if (text == nullptr) return std::nullopt;
      rule.models[model] = *text;
    }
  }
  return rule;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> QueryParameters(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> parameters;
  std::size_t start = 0;
  while (start <= query.size()) {
    // Without a further "&" find gives npos, which min cuts to the length, so the last pair ends
    // there and the loop stops after it. "A=1&&B" gives A with "1" and B with "", the empty piece
    // between them being skipped.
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

std::optional<std::string> QueryValue(const std::string& query, const std::string& key) {
  for (const auto& [name, value] : QueryParameters(query)) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string WithServer(std::string text, const std::string& origin) {
  static constexpr std::string_view kServer = "{server}";
  // The search resumes behind the inserted origin, so an origin that itself held the placeholder
  // would not be replaced endlessly.
  for (std::size_t at = text.find(kServer); at != std::string::npos; at = text.find(kServer, at + origin.size()))
    text.replace(at, kServer.size(), origin);
  return text;
}

std::optional<RedirectService> RedirectService::Load(const PropertyList& entries) {
  const auto* rules = entries.As<PropertyList::Dictionary>();
  if (rules == nullptr) {
    std::cerr << "olvex-update-server: Redirect is no dictionary\n";
    return std::nullopt;
  }
  RedirectService service;
  for (const auto& [cti, entry] : *rules) {
    auto rule = RuleOf(entry);
    if (!rule) {
      std::cerr << "olvex-update-server: the redirection of " << cti << " has no Location or a bad Via or Models\n";
      return std::nullopt;
    }
    service.rules_[cti] = std::move(*rule);
  }
  return service;
}

std::optional<std::string> RedirectService::Next(const std::string& path, const std::string& query,
                                                 bool homeOnly) const {
  // The content number comes as "CTI", or as "CTC" from a client in its other access mode.
  const auto cti = QueryValue(query, "CTI") ? QueryValue(query, "CTI") : QueryValue(query, "CTC");
  // With homeOnly no rule is looked up: the service's own path then leads home and an intermediate
  // address gives nullopt.
  const auto found = cti && !homeOnly ? rules_.find(*cti) : rules_.end();
  if (found == rules_.end()) return path == kRedirectPath ? std::optional(HomeAddress()) : std::nullopt;
  const RedirectRule& rule = found->second;

  std::size_t step = 0;
  if (path != kRedirectPath) {
    const auto at = std::ranges::find(rule.via, path);
    if (at == rule.via.end()) return std::nullopt;
    // For Via "/a", "/b" the service's own path keeps step 0 and leads to "/a"; "/a" gives 1 and
    // leads to "/b"; "/b" gives 2, past the list, so the final address follows.
    step = static_cast<std::size_t>(at - rule.via.begin()) + 1;
  }
  if (step < rule.via.size()) return "{server}" + rule.via[step] + "?" + query;
  const auto model = QueryValue(query, "PRN");
  // Without PRN, or with a printer that Models does not list, the rule's own location is the
  // answer.
  const auto special = model ? rule.models.find(*model) : rule.models.end();
  return special != rule.models.end() ? special->second : rule.location;
}

}  // namespace sim::update
