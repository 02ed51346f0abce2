// The maker's redirect service as the simulated server plays it: a query of short keys ("CTI" or "CTC" names what
// is wanted, "PRN" the printer) is answered with a redirection, through any number of intermediate addresses, to the
// page or server that the catalogue names for it. What the catalogue does not name goes to the home page.
//
//   Redirect  dictionary: CTI number -> the final address, or { Location: address, Via: [URL paths],
//             Models: { PRN value: address } }
//
// Addresses may hold "{server}", which becomes this server's own "https://HOST:PORT".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PropertyList;
}

namespace sim::update {

inline constexpr char kRedirectPath[] = "/redirect.aspx";
inline constexpr char kHomePath[] = "/";

struct RedirectRule {
  std::string location;
  std::vector<std::string> via;
  std::map<std::string, std::string> models;
};

class RedirectService {
 public:
  // nullopt, with the reason on standard error, for an entry that is none of the forms above.
  static std::optional<RedirectService> Load(const platform::PropertyList& entries);

  // The address that a request for `path` (the service's own, or one of the intermediate addresses) with `query`
  // is sent on to, "{server}" still in it; nullopt when the path is no part of the service. An intermediate address
  // carries the query on, so that the next step knows the rule.
  std::optional<std::string> Next(const std::string& path, const std::string& query, bool homeOnly) const;

 private:
  std::map<std::string, RedirectRule> rules_;
};

// "KEY=VALUE&..." in its order; a pair without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> QueryParameters(const std::string& query);
std::optional<std::string> QueryValue(const std::string& query, const std::string& key);

// Every "{server}" of the text replaced.
std::string WithServer(std::string text, const std::string& origin);

}  // namespace sim::update
