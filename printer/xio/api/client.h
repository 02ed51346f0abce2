// The client side of the printer I/O plug-in: the loader of a plug-in bundle, the version rule by which a program
// chooses between the driver's copy of the plug-in and its own, the printer search through the port-list interface,
// and one device connection through the channel interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/api/plugin.h"
#include "printer/xio/api/xio.h"

namespace printer::xio {

// A bundle version "3.13" or "10.21" as the number 0x313 or 0x1021: four characters with the point second, or five
// with the point third, the rest digits. Anything else is 0.
std::uint32_t ConvertHexVersion(std::string_view version);

// The "CFBundleVersion" of the bundle at the path by that rule; 0 for a null or empty path, a missing bundle or key.
std::uint32_t GetBundleVersionFromPluginInfoPlist(const char* path);

enum class PluginChoice { kDriver, kGiven, kNone };

// The driver's copy when it is newer than 3.13 and not older than the given one; else the given copy when it is
// newer than 3.13; else none.
PluginChoice ChoosePlugin(std::uint32_t driverVersion, std::uint32_t givenVersion);

// Where the driver's copy lies here.
std::string DriverPluginPath();

// Does nothing with the error that the plug-in reports, and answers it.
std::uint32_t XIOXErrorCallBack(const void* context, std::uint32_t error);

// Loads a plug-in bundle and makes one instance with the first factory of a type; hands out its interfaces.
class XPlugin {
 public:
  // Both non-null and non-empty, else nothing is loaded.
  XPlugin(const char* path, const char* type);
  // Both non-null, else nothing is loaded.
  XPlugin(const std::string* path, const std::string* type);
  XPlugin(const XPlugin&) = delete;
  XPlugin& operator=(const XPlugin&) = delete;
  virtual ~XPlugin();

  // The interface with that UUID, one reference added to the instance (none for IUnknown's own); null when nothing
  // was loaded, the text is no UUID, or the instance has no such interface.
  virtual void* GetInterface(const char* uuid);
  virtual void* GetInterface(const std::string* uuid);

  bool HasPlugIn() const { return plugIn_ != nullptr; }
  bool HasInstance() const { return instance_ != nullptr; }

 private:
  void LoadPluginCommon(const std::string& path, const std::string& type);

  std::unique_ptr<platform::PlugIn> plugIn_;
  platform::IUnknownVTbl** instance_ = nullptr;
};

// The loader with the string interface that the SNMP transport holds. It loads a copy and hands out its interfaces
// exactly as XPlugin does; there is no form that takes a URL, as paths are all this platform has.
class XPluginNS {
 public:
  // Both non-null and non-empty, else nothing is loaded.
  XPluginNS(const char* path, const char* type) : plugin_(path, type) {}
  // Both non-null, else nothing is loaded.
  XPluginNS(const std::string* path, const std::string* type) : plugin_(path, type) {}

  void* GetInterface(const std::string* uuid) { return plugin_.GetInterface(uuid); }
  void* GetInterfaceWithCString(const char* uuid) { return plugin_.GetInterface(uuid); }

  bool HasInstance() const { return plugin_.HasInstance(); }

 private:
  XPlugin plugin_;
};

// A printer search through the port-list interface of the copy that the version rule picks.
class MakeXIOPortInfo {
 public:
  // The given copy's path; a path that does not fit the path buffer loads nothing.
  explicit MakeXIOPortInfo(const char* path);
  MakeXIOPortInfo(const MakeXIOPortInfo&) = delete;
  MakeXIOPortInfo& operator=(const MakeXIOPortInfo&) = delete;
  virtual ~MakeXIOPortInfo();

  // Selector 12; -1 without an interface, else the plug-in's status.
  virtual XIOStatus Open(const platform::PropertyList* invitations, std::uint32_t flags, std::int32_t count,
                         XIOResultCallback callback, void* context, XIOSecondCallback callback2, void* context2);
  // Selector 22; the same results.
  virtual XIOStatus OpenManualNoConfig(std::uint32_t flags, std::int32_t count, XIOResultCallback callback,
                                       void* context);
  // Stops a search that Open started.
  virtual void Close();
  // The running search's port list; null when none was opened.
  virtual const platform::PropertyList* GetList();

  bool HasInterface() const { return interface_ != nullptr; }
  // The path handed to the plug-in: the given copy's, or null for the driver's.
  const char* PluginPath() const { return pluginPath_; }

 private:
  XPlugin* loader_ = nullptr;
  PortListRef interface_ = nullptr;
  bool opened_ = false;
  char* pluginPath_ = nullptr;
  char pathBuffer_[kPluginPathCapacity] = {};
};

// One device connection through the channel interface.
class XIOHandler {
 public:
  // Loads nothing without an address or a path; a chosen path that does not fit the path buffer loads nothing.
  XIOHandler(const platform::Bytes* address, const char* path, const std::string* attribute);
  XIOHandler(const XIOHandler&) = delete;
  XIOHandler& operator=(const XIOHandler&) = delete;
  virtual ~XIOHandler();

  virtual XIOStatus Open();
  virtual XIOStatus Close();               // Always 0.
  virtual XIOStatus Status(char* buffer);  // kStatusBufferSize bytes
  virtual XIOStatus Control(ControlElement* element);
  virtual XIOStatus IOCTL(long code, void* argument);
  virtual XIOStatus GetInfo(XIOXInfo* info);

  bool IsConnected() const { return connected_; }
  bool IsOpen() const { return open_; }

 private:
  XPlugin* loader_ = nullptr;
  ChannelRef interface_ = nullptr;
  bool connected_ = false;
  bool open_ = false;
};

}  // namespace printer::xio
