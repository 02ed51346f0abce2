// The redirect service's addresses for the service views: the registration page, the portal offer and the research
// server. The information service in SetupServiceKit's own frameworks folder makes the queries; the portal and
// research queries are resolved by following the redirection. One manager holds the service at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/servicekit/managers.h"
#include "platform/core/api/bundle.h"

namespace servicekit {

// The ordered keys of a query and their values.
using RedirectQuery = std::vector<std::pair<std::string, std::string>>;

class GoOlvexManager : public GdsGoOlvexManager {
 public:
  // Null when the parameters are empty, the service does not load, or another manager holds it. `homeUrl` is the
  // maker's home page.
  static std::unique_ptr<GoOlvexManager> Create(const PropertyList& parameters, const std::string& homeUrl);
  ~GoOlvexManager() override;

  std::optional<std::string> Launguage() override;
  std::optional<std::string> Country() override;
  void SetSerialID(const std::string& serial) override;
  std::optional<std::string> BrowserURLWithPrinterParam(const PropertyList& printer) override;
  std::optional<std::string> MxpAccessURL(const std::string& deviceID) override;
  std::optional<std::string> AppletServerURL(const std::string& deviceID) override;

  // The queries as they go to the service.
  RedirectQuery RegistrationQuery(const std::string& deviceID, const std::string& serial);
  RedirectQuery PortalQuery(const std::string& deviceID);
  RedirectQuery ResearchQuery(const std::string& deviceID);

 private:
  GoOlvexManager() = default;
  std::optional<std::string> ServiceUrl(const RedirectQuery& query) const;
  std::optional<std::string> Resolve(const RedirectQuery& query) const;

  platform::BundlePtr bundle_;
  bool isLoadFramework = false;
  std::string serverURLString;
  std::string accessURLString;
  std::string browserString;
  std::string nsCountry;
  std::string nsLanguage;
  std::string stringSerialID;
  std::string homeUrl_;
};

}  // namespace servicekit
