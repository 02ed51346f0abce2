#include "apps/carehost/printers/older_handler.h"

#include <array>
#include <cstring>
#include <string>

namespace carehost::printers {

using namespace printer::xio;

namespace {

// The copy that the version rule picks, as the newer client picks it; empty for none.
std::string ChosenPath(const char* given) {
  const std::string driver = DriverPluginPath();
  switch (
      ChoosePlugin(GetBundleVersionFromPluginInfoPlist(driver.c_str()), GetBundleVersionFromPluginInfoPlist(given))) {
    case PluginChoice::kDriver: return driver;
    case PluginChoice::kGiven: return given;
    case PluginChoice::kNone: break;
  }
  return {};
}

}  // namespace

OlderXIOHandler::OlderXIOHandler(const platform::Bytes* address, const char* path) {
  if (!address || !path) return;
  const std::string chosen = ChosenPath(path);
  if (chosen.empty() || chosen.size() >= kPluginPathCapacity) return;
  loader_ = std::make_unique<XPlugin>(chosen.c_str(), kPluginTypeUuid);
  interface_ = static_cast<ChannelRef>(loader_->GetInterface(kChannelInterfaceUuid));
  if (!interface_) return;
  // What the plug-in writes there is never read; it need only be valid while the call lasts.
  std::array<char, kConnectScratchSize> scratch;
  XIOConnectScratchBlock block{address, nullptr, nullptr, XIOXErrorCallBack, this, scratch.data()};
  connected_ = (*interface_)->dispatch(interface_, kSelectorConnectScratch, &block) == 0;
}

OlderXIOHandler::~OlderXIOHandler() {
  if (!interface_) return;
  if (connected_) {
    if (open_) (*interface_)->close(interface_);
    (*interface_)->endConnection(interface_);
  }
  (*interface_)->dispose(interface_);
}

XIOStatus OlderXIOHandler::Open() {
  if (!connected_) return -1;
  const XIOStatus status = (*interface_)->open(interface_);
  open_ = status == 0;
  return status;
}

XIOStatus OlderXIOHandler::Close() {
  if (open_) (*interface_)->close(interface_);
  open_ = false;
  return 0;
}

XIOStatus OlderXIOHandler::Status(char* buffer) { return open_ ? (*interface_)->status(interface_, buffer) : -1; }

XIOStatus OlderXIOHandler::Control(ControlElement* element) {
  return open_ ? (*interface_)->control(interface_, element) : -1;
}

}  // namespace carehost::printers
