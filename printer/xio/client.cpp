#include "printer/xio/api/client.h"

#include <cstring>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"

namespace printer::xio {

std::uint32_t ConvertHexVersion(std::string_view version) {
  if (version.size() != 4 && version.size() != 5) return 0;
  const std::size_t point = version.size() == 4 ? 1 : 2;
  if (version[point] != '.') return 0;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i == point) continue;
    const char c = version[i];
    if (c < '0' || c > '9') return 0;
    number = number << 4 | static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

std::uint32_t GetBundleVersionFromPluginInfoPlist(const char* path) {
  if (!path || !*path) return 0;
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(std::string(path)));
  if (!bundle) return 0;
  const auto* version = bundle->Info().Find<std::string>("CFBundleVersion");
  return version ? ConvertHexVersion(*version) : 0;
}

PluginChoice ChoosePlugin(std::uint32_t driverVersion, std::uint32_t givenVersion) {
  if (driverVersion > kMinimumPluginVersion && driverVersion >= givenVersion) return PluginChoice::kDriver;
  if (givenVersion > kMinimumPluginVersion) return PluginChoice::kGiven;
  return PluginChoice::kNone;
}

std::string DriverPluginPath() { return platform::SystemPath(kDriverPluginPath); }

std::uint32_t XIOXErrorCallBack(const void*, std::uint32_t error) { return error; }

namespace {

// The path of the copy to load into `buffer`: empty when neither copy qualifies or the chosen one does not fit.
// Answers whether the given copy was chosen.
bool ChoosePathInto(const char* given, char (&buffer)[kPluginPathCapacity]) {
  buffer[0] = '\0';
  const std::string driver = DriverPluginPath();
  const PluginChoice choice =
      ChoosePlugin(GetBundleVersionFromPluginInfoPlist(driver.c_str()), GetBundleVersionFromPluginInfoPlist(given));
  const char* chosen = choice == PluginChoice::kDriver ? driver.c_str() : choice == PluginChoice::kGiven ? given : "";
  const std::size_t length = std::strlen(chosen);
  if (length >= kPluginPathCapacity) return false;
  std::memcpy(buffer, chosen, length + 1);
  return choice == PluginChoice::kGiven;
}

}  // namespace

// ---- XPlugin ----

XPlugin::XPlugin(const char* path, const char* type) {
  if (path && *path && type && *type) LoadPluginCommon(path, type);
}

XPlugin::XPlugin(const std::string* path, const std::string* type) {
  if (path && type) LoadPluginCommon(*path, *type);
}

void XPlugin::LoadPluginCommon(const std::string& path, const std::string& type) {
  if (path.empty()) return;
  const auto typeId = platform::Uuid::Parse(type);
  if (!typeId) return;
  plugIn_ = platform::PlugIn::Create(path);
  if (!plugIn_) return;
  const auto factories = plugIn_->FactoriesForType(*typeId);
  if (factories.empty()) return;
  instance_ = static_cast<platform::IUnknownVTbl**>(plugIn_->CreateInstance(factories.front(), *typeId));
}

XPlugin::~XPlugin() {
  if (!plugIn_) return;
  if (instance_ && *instance_) (*instance_)->Release(instance_);
  instance_ = nullptr;
  plugIn_.reset();
}

void* XPlugin::GetInterface(const std::string* uuid) {
  if (!plugIn_ || !instance_ || !*instance_ || !uuid) return nullptr;
  const auto id = platform::Uuid::Parse(*uuid);
  if (!id) return nullptr;
  const platform::IUnknownVTbl* table = *instance_;
  const bool own = *id == platform::kIUnknownUuid;
  if (!own) table->AddRef(instance_);
  void* found = nullptr;
  const std::int32_t status = table->QueryInterface(instance_, *id, &found);
  // A failed request for IUnknown added nothing, so it must take nothing either.
  if (!own || status == 0) table->Release(instance_);
  return status == 0 ? found : nullptr;
}

void* XPlugin::GetInterface(const char* uuid) {
  if (!plugIn_ || !instance_ || !*instance_ || !uuid) return nullptr;
  const std::string text(uuid);
  return GetInterface(&text);
}

// ---- MakeXIOPortInfo ----

MakeXIOPortInfo::MakeXIOPortInfo(const char* path) {
  const bool given = ChoosePathInto(path, pathBuffer_);
  if (!pathBuffer_[0]) return;
  if (given) pluginPath_ = pathBuffer_;
  loader_ = new XPlugin(pathBuffer_, kPluginTypeUuid);
  interface_ = static_cast<PortListRef>(loader_->GetInterface(kPortListInterfaceUuid));
}

MakeXIOPortInfo::~MakeXIOPortInfo() {
  if (!loader_) return;
  if (interface_) {
    if (opened_) (*interface_)->stop(interface_);
    (*interface_)->dispose(interface_);
    interface_ = nullptr;
  }
  delete loader_;
}

XIOStatus MakeXIOPortInfo::Open(const platform::PropertyList* invitations, std::uint32_t flags, std::int32_t count,
                                XIOResultCallback callback, void* context, XIOSecondCallback callback2,
                                void* context2) {
  if (!interface_) return -1;
  XIOSearchBlock block{invitations, flags, count, callback, context, callback2, context2, pluginPath_, 0};
  const XIOStatus status = (*interface_)->dispatch(interface_, kSelectorSearch, &block);
  if (status == 0) opened_ = true;
  return status;
}

XIOStatus MakeXIOPortInfo::OpenManualNoConfig(std::uint32_t flags, std::int32_t count, XIOResultCallback callback,
                                              void* context) {
  if (!interface_) return -1;
  XIONoQueueSearchBlock block{flags, count, callback, context, pluginPath_, 1};
  const XIOStatus status = (*interface_)->dispatch(interface_, kSelectorSearchNoQueue, &block);
  if (status == 0) opened_ = true;
  return status;
}

void MakeXIOPortInfo::Close() {
  if (!interface_ || !opened_) return;
  (*interface_)->stop(interface_);
  opened_ = false;
}

const platform::PropertyList* MakeXIOPortInfo::GetList() {
  if (!opened_) return nullptr;
  return (*interface_)->list(interface_);
}

// ---- XIOHandler ----

XIOHandler::XIOHandler(const platform::Bytes* address, const char* path, const std::string* attribute) {
  if (!address || !path) return;
  char buffer[kPluginPathCapacity];
  ChoosePathInto(path, buffer);
  loader_ = new XPlugin(buffer, kPluginTypeUuid);
  interface_ = static_cast<ChannelRef>(loader_->GetInterface(kChannelInterfaceUuid));
  if (!interface_) return;
  XIOConnectBlock block{address, nullptr, nullptr, XIOXErrorCallBack, this, attribute};
  if ((*interface_)->dispatch(interface_, kSelectorConnect, &block) == 0) connected_ = true;
}

XIOHandler::~XIOHandler() {
  if (loader_) {
    if (interface_) {
      if (connected_) {
        if (open_) (*interface_)->close(interface_);
        (*interface_)->endConnection(interface_);
      }
      (*interface_)->dispose(interface_);
    }
    delete loader_;
  }
  loader_ = nullptr;
  interface_ = nullptr;
  connected_ = open_ = false;
}

XIOStatus XIOHandler::Open() {
  if (!connected_) return -1;
  const XIOStatus status = (*interface_)->open(interface_);
  if (status == 0) open_ = true;
  return status;
}

XIOStatus XIOHandler::Close() {
  if (open_) (*interface_)->close(interface_);
  open_ = false;
  return 0;
}

XIOStatus XIOHandler::Status(char* buffer) { return open_ ? (*interface_)->status(interface_, buffer) : -1; }

XIOStatus XIOHandler::Control(ControlElement* element) {
  return open_ ? (*interface_)->control(interface_, element) : -1;
}

XIOStatus XIOHandler::IOCTL(long code, void* argument) {
  return connected_ ? (*interface_)->ioctl(interface_, code, argument) : -1;
}

XIOStatus XIOHandler::GetInfo(XIOXInfo* info) { return open_ ? (*interface_)->getInfo(interface_, info) : -1; }

}  // namespace printer::xio
