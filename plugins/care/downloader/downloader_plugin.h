// The software-downloader plug-in: it offers the maker's portal application to a printer's owner who lacks it. The
// redirect service's answer for the offer carries the installer archive's address and, after "?msg=", the banner
// page's. On Install the archive is downloaded into a private folder, unpacked, and its installer opened once the
// verifier passes it; the plug-in ends completed when the installer has quit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/events/api/notification_center.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/downloader/banner_window.h"
#include "plugins/care/install/api/plugin_installer.h"

namespace downloader {

inline constexpr std::string_view kOfferCTI = "62";
inline constexpr std::string_view kMessageSeparator = "?msg=";
inline constexpr std::string_view kStopMarker = "MXPDownloaderStop";
// Any one of them present means the portal is installed.
inline constexpr std::string_view kPortalApplications[] = {
    "/Applications/Olvex Software/MyOlvex Portal/MyOlvex Portal.app",
    "/Applications/Olvex Software/MyOlvex Portal/MyOLVEX Connect.app",
    "/Applications/Olvex Software/MyOlvex Portal.app",
    "/Applications/Olvex Software/MyOLVEX Connect.app",
};

// What the plug-in needs of its surroundings.
struct Surroundings {
  std::vector<std::string> arguments;                       // the process's, for the launch-agent argument
  std::vector<platform::signature::PublicKey> trustedKeys;  // the verifier's
  std::string installerIdentifier = "com.apple.installer";  // the system installer's, watched too
  std::function<std::unique_ptr<RlxWindowController>()> makeWindow;
  std::function<void(const std::string& line)> log;
};

// The two addresses of an answer: the archive's and the banner's. An address holding the stop marker switches the
// offer off for good.
struct OfferAddresses {
  std::string download;
  std::string banner;
  bool stopped = false;
};
OfferAddresses AnalyseReachlineDLURL(std::string_view answer);

class RlxPluginController final : public carehost::RlkProtocol,
                                  public carehost::MXPIOCallRequestDelegate,
                                  public care::PluginInstallerOwner,
                                  public RlxWindowDelegate {
 public:
  // Nothing when the portal is installed, the server stopped the offer, or the answer gave no two addresses.
  static std::unique_ptr<RlxPluginController> MakeInstance(carehost::RlkHostProtocol* host, Surroundings surroundings);
  ~RlxPluginController() override;

  void OrderFront(carehost::RlkHostProtocol& host) override;

  const std::string& DeviceID() const { return deviceID_String_; }
  const std::string& ServerRespond() const { return serverRespond_String_; }
  const std::string& BannerURL() const { return bannerURL_String_; }
  const std::string& DownloadURL() const { return downloadURL_String_; }
  const std::string& InstallerApplicationPath() const { return installer_.InstallerPath(); }
  const std::string& DownloadFolder() const { return installer_.Folder(); }

  // From the host.
  void IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                     const std::optional<carehost::PropertyList>& object) override;
  // From the window.
  void InstallButtonPushed(RlxWindowController&) override;
  void CloseButtonPushed(RlxWindowController&) override;
  void DownloadCancelButtonPushed(RlxWindowController&) override;
  bool WindowShouldClose(RlxWindowController&) override;
  void DidLoadFaild(RlxWindowController&, const std::string& error) override;
  // From the installer's road.
  void InstallerPanelBegins() override;
  void InstallerPanelEnds() override;
  void InstallerOpened() override { StopPlugin(); }
  void InstallerEnded(bool completed) override;
  void InstallerLog(const std::string& line) override { Log(line); }

 private:
  explicit RlxPluginController(Surroundings surroundings);
  bool InitializeIocall();
  void AnalyseAnswer(const std::string& answer);
  bool IsShowThisPlugin() const { return !downloadURL_String_.empty() && !bannerURL_String_.empty(); }
  void SetUp();
  void PostDidFinishNotification(bool completed, bool saveFirst = true);
  void StopPlugin();
  void Log(const std::string& line) const;

  carehost::RlkHostProtocol* host_ = nullptr;
  Surroundings surroundings_;
  std::string deviceID_String_;
  std::string bannerURL_String_;
  std::string downloadURL_String_;
  std::string serverRespond_String_;
  std::unique_ptr<RlxWindowController> windowController_;
  care::PluginInstaller installer_;
};

}  // namespace downloader
