// The device connection of the printer I/O plug-in as CareHost's older client makes it: selector 2, whose block
// carries a pointer to a scratch buffer where the newer one carries an attribute, and only open, close, status and
// control.
#pragma once

#include "platform/core/api/property_list.h"
#include "printer/xio/api/client.h"
#include "printer/xio/api/xio.h"

namespace carehost::printers {

class OlderXIOHandler {
 public:
  // Loads nothing without an address or a path, or when neither copy of the plug-in qualifies.
  OlderXIOHandler(const platform::Bytes* address, const char* path);
  OlderXIOHandler(const OlderXIOHandler&) = delete;
  OlderXIOHandler& operator=(const OlderXIOHandler&) = delete;
  virtual ~OlderXIOHandler();

  virtual printer::xio::XIOStatus Open();
  virtual printer::xio::XIOStatus Close();               // always 0
  virtual printer::xio::XIOStatus Status(char* buffer);  // kStatusBufferSize bytes
  virtual printer::xio::XIOStatus Control(printer::xio::ControlElement* element);

  bool IsConnected() const { return connected_; }

 private:
  std::unique_ptr<printer::xio::XPlugin> loader_;
  printer::xio::ChannelRef interface_ = nullptr;
  bool connected_ = false;
  bool open_ = false;
};

}  // namespace carehost::printers
