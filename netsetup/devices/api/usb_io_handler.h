// The USB printer I/O plug-in as the device layer holds it: XPluginNS loads the plug-in and makes its instance,
// CIOHandlerNS keeps the I/O interface and gives one call for each of its entries. Without a loaded plug-in or an
// interface every call answers -1, so that a missing plug-in looks like a bus without printers.
#pragma once

#include <cstdint>
#include <memory>

#include "netsetup/devices/api/usb_relay.h"
#include "platform/core/api/plugin.h"
#include "platform/core/api/property_list.h"

class XPluginNS {
 public:
  // Loads the plug-in at `path` and makes an instance from the first factory of the type. What cannot be had is left
  // empty; the object is made all the same.
  XPluginNS(const char* path, const char* typeId);
  XPluginNS(const XPluginNS&) = delete;
  XPluginNS& operator=(const XPluginNS&) = delete;
  ~XPluginNS();

  // The interface of that identifier, once: the instance's own reference is given up afterwards, whatever came of it.
  void* getInterface(const char* interfaceId);

 private:
  std::unique_ptr<platform::PlugIn> plugIn_;
  void* instance_ = nullptr;  // the IUnknown
};

class CIOHandlerNS {
 public:
  explicit CIOHandlerNS(const char* plugInPath);
  CIOHandlerNS(const CIOHandlerNS&) = delete;
  CIOHandlerNS& operator=(const CIOHandlerNS&) = delete;
  ~CIOHandlerNS();

  bool HasInterface() const { return interface_ != nullptr; }

  std::int32_t ioctl(std::int32_t code, void* parameter);
  // Null when the plug-in lists nothing.
  std::unique_ptr<platform::PropertyList> createList();
  std::unique_ptr<platform::PropertyList> createListV2();
  void releaseList(std::unique_ptr<platform::PropertyList> list) { list.reset(); }
  std::int32_t getPacketSize(usbrelay::Channel channel, std::int32_t& writeSize, std::int32_t& readSize);

  std::int32_t open(const char* address);
  std::int32_t close();
  // -1 also when `channel` already holds a channel.
  std::int32_t openChannel(usbrelay::Channel* channel, const char* service);
  // 0 without an interface or a channel.
  std::int32_t closeChannel(usbrelay::Channel channel);
  std::int32_t write(usbrelay::Channel channel, const std::uint8_t* bytes, std::int32_t* size, std::uint8_t control);
  std::int32_t read(usbrelay::Channel channel, std::uint8_t* buffer, std::int32_t* size, std::uint8_t* control);

  std::int32_t openLM(const char* address);
  std::int32_t closeLM();
  std::int32_t writeLM(const std::uint8_t* bytes, std::int32_t size, std::int32_t timeoutMs);
  std::int32_t readLM(std::uint8_t* buffer, std::int32_t* size, std::int32_t timeoutMs);

 private:
  std::unique_ptr<platform::PropertyList> listWith(std::int32_t code);

  std::unique_ptr<XPluginNS> plugIn_;
  usbrelay::Self interface_ = nullptr;
};
