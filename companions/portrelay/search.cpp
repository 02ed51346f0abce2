/*
 * Finds the maker's print queues through CUPS, asks the printer behind one queue for its device id
 * and device information, and runs a search function on a thread of its own. ProbeQueue turns one
 * queue into one property list and gives nothing as soon as a step fails. Search knows nothing of
 * printers: it runs the work it is given and posts the result to the starting thread's run loop.
 * Worker, posted delivery and Search share one State, whose mutex guards the stop flag and the
 * result.
 */
#include "companions/portrelay/search.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>

#include "companions/portrelay/links.h"
#include "companions/usbrelay/printer_port.h"

namespace portrelay {
namespace {

constexpr std::uint8_t kCdRequest[] = {'c', 'd', 1, 0, 0};
constexpr std::size_t kCdReplySize = 1024;
constexpr std::uint8_t kDiRequest[] = {'d', 'i', 0, 0};
// Two length bytes and up to 1024 bytes of text.
constexpr std::size_t kDeviceIdReplySize = 1026;
constexpr std::string_view kMaker = "olvex";

// Compares the beginning only, in any case: "OLVEX 200" matches, "The Olvex 200" does not.
bool IsMakers(std::string_view makeAndModel) {
  std::string lower(makeAndModel);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.starts_with(kMaker);
}

PropertyList DataOf(std::string_view text) { return PropertyList(platform::Bytes(text.begin(), text.end())); }

// The "cd" request on an opened link, in either transfer mode.
std::optional<platform::Bytes> DeviceInformation(Link& link) {
  // Opens the link itself, so a caller that has used the link must have closed it first.
  if (link.Open() != kOk) return std::nullopt;
  platform::Bytes reply(kCdReplySize);
  std::size_t got = 0;
  std::int32_t status = kOk;
  if (link.Mode() == kPacketMode) {
    status = link.WritePacket(kCdRequest);
    if (status == kOk) status = link.ReadPacket(reply, got);
  } else {
    status = link.Exchange(kCdRequest, reply, got);
  }
  // Closed before the status is looked at, so a failed exchange leaves no link open either.
  link.Close();
  if (status != kOk || got == 0) return std::nullopt;
  reply.resize(got);
  return reply;
}

}  // namespace

std::vector<Queue> MakerQueues() {
  std::vector<Queue> queues;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    // An instance is a saved set of options for a queue that is listed anyway; taking it would
    // list the queue twice.
    if (dest.instance) continue;
    const char* model = cupsGetOption("printer-make-and-model", dest.num_options, dest.options);
    const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options);
    // Queue's strings are copies, which must be made before cupsFreeDests releases the originals.
    if (model && uri && IsMakers(model)) queues.push_back({dest.name, uri});
  }
  cupsFreeDests(count, dests);
  return queues;
}

std::optional<PropertyList> ProbeQueue(const Queue& queue, const std::vector<usbrelay::PrinterEntry>& usbPrinters,
                                       const PropertyList* invitations) {
  std::string deviceId;
  std::unique_ptr<Link> link;
  if (SocketHost(queue.deviceUri)) {
    // A print server's port has no class requests: the printer tells its device id through "di".
    link = MakeLink(platform::AsBytes(queue.deviceUri));
    if (!link || link->Open() != kOk) return std::nullopt;
    std::uint8_t reply[kDeviceIdReplySize];
    std::size_t got = 0;
    const std::int32_t status = link->Exchange(kDiRequest, reply, got);
    link->Close();
    if (status != kOk) return std::nullopt;
    platform::ByteReader in(platform::ByteSpan(reply, got));
    const std::uint16_t length = in.U16();
    // The length counts its own two bytes: 52 announces 50 bytes of text. Below 2 the unsigned
    // subtraction would wrap to a huge count.
    if (in.Overran() || length < 2) return std::nullopt;
    const platform::ByteSpan text = in.Upto(length - 2u);
    deviceId.assign(text.begin(), text.end());
  } else if (const auto model = UsbModel(queue.deviceUri)) {
    // On USB the URI names the model of the device id.
    const auto printer = std::ranges::find(usbPrinters, *model, &usbrelay::PrinterEntry::model);
    if (printer == usbPrinters.end()) return std::nullopt;
    deviceId = printer->deviceId;
    link = MakeUsbLink(printer->address);
  }
  const std::optional<std::string> model = DeviceIdField(deviceId, "MDL");
  // A URI that is neither a socket's nor a USB one ends here, its link still null.
  if (!link || !model || model->empty()) return std::nullopt;
  const std::optional<platform::Bytes> information = DeviceInformation(*link);
  if (!information) return std::nullopt;

  PropertyList entry;
  entry.Set("InfoPrinterName", PropertyList(*model));
  entry.Set("InfoAddress", DataOf(queue.deviceUri));
  entry.Set("InfoD4CDReply", PropertyList(*information));
  // Both the list and its entry for this model are optional; without them the key is left out.
  if (const PropertyList* kind = invitations ? invitations->Find(*model) : nullptr) {
    entry.Set("InfoInvitationKind", *kind);
  }
  entry.Set("InfoDeviceID", PropertyList(deviceId));
  entry.Set("InfoQueueName", PropertyList(queue.name));
  return entry;
}

Search::Search(std::function<PropertyList(const std::function<bool()>& stopped)> work, Callback deliver) {
  // Taken before the thread starts, since inside the worker Current would be asked on the wrong
  // thread.
  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  worker_ = std::thread([state = state_, loop, work = std::move(work), deliver = std::move(deliver)] {
    const auto stopped = [&] {
      const std::lock_guard lock(state->mutex);
      return state->stopped;
    };
    // Stop waits for this call to return, so long work has to ask `stopped` between its steps.
    PropertyList result = work(stopped);
    loop->Post([state, deliver, result = std::move(result)]() mutable {
      {
        // Checked on the run loop, so a Stop between posting and delivery still drops the result.
        // The lock ends before `deliver`, which may call Stop or Result, and both take this mutex.
        const std::lock_guard lock(state->mutex);
        if (state->stopped) return;
        state->result = std::move(result);
      }
      // The delivery may stop the search, and may end this object: it works on its own copies only.
      deliver(&*state->result);
    });
  });
}

Search::~Search() { Stop(); }

void Search::Stop() {
  {
    // Released before the join: the worker takes the same mutex in `stopped` and would otherwise
    // never finish.
    const std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  // A second Stop finds nothing to join, and a thread cannot join itself.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

const PropertyList* Search::Result() const {
  // The result is set at most once, so the pointer stays good after the lock is gone, for as long
  // as the Search lives.
  const std::lock_guard lock(state_->mutex);
  return state_->result ? &*state_->result : nullptr;
}

}  // namespace portrelay
