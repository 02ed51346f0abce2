// The searches of the port list: the maker's print queues whose printers answer (selector 12), and printers and
// scanners on the network without a queue (selector 22), each on a thread of its own, its result handed to the
// run loop of the thread that started it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "companions/usbrelay/printer_port.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/run_loop.h"

namespace portrelay {

using platform::PropertyList;

// A print queue of the maker's.
struct Queue {
  std::string name;
  std::string deviceUri;
};

// The queues of the print system whose make and model is the maker's.
std::vector<Queue> MakerQueues();

// One printer of a queue, asked for its device id (GET_DEVICE_ID on USB, "di" on TCP) and its device information
// ("cd"); nothing when it does not answer. The kind comes from the invitation list by the device id's model.
std::optional<PropertyList> ProbeQueue(const Queue& queue, const std::vector<usbrelay::PrinterEntry>& usbPrinters,
                                       const PropertyList* invitations);

// The SNMP object of a networked printer's IEEE 1284 device id.
inline constexpr char kDeviceIdOid[] = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

class Search {
 public:
  using Callback = std::function<void(const PropertyList*)>;
  // Runs `work` on a thread; `deliver` gets its result on the caller's run loop, unless Stop came first.
  Search(std::function<PropertyList(const std::function<bool()>& stopped)> work, Callback deliver);
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // No result is delivered after this; may be called from inside the delivery.
  void Stop();
  // The last result delivered; null before.
  const PropertyList* Result() const;

 private:
  struct State {
    std::mutex mutex;
    bool stopped = false;
    std::optional<PropertyList> result;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread worker_;
};

}  // namespace portrelay
