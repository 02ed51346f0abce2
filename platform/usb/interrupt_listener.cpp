#include "platform/usb/api/interrupt_listener.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/api/bytes.h"
#include "platform/events/api/run_loop.h"

namespace platform::usb {
namespace {

// How long the reader may take to notice that it is to stop.
constexpr std::chrono::milliseconds kReadSlice(100);

}  // namespace

// Wakes the loop through a descriptor. A posted task could outlive the listener, and the bundle that holds its code.
struct InterruptListener::Mailbox {
  struct Report {
    Status status;
    Bytes bytes;
  };

  explicit Mailbox(Completion onReport) : completion(std::move(onReport)) {
    watch.emplace(signal, [this] { Deliver(); });
  }
  ~Mailbox() {
    watch.reset();
    close(signal);
  }

  void Put(Report report) {
    const std::lock_guard lock(mutex);
    reports.push_back(std::move(report));
    eventfd_write(signal, 1);
  }

  void Deliver() {
    std::unique_lock lock(mutex);
    if (eventfd_t one = 0; eventfd_read(signal, &one) != 0) return;
    const Report report = std::move(reports.front());
    reports.pop_front();
    lock.unlock();
    const Completion survivor = completion;
    survivor(report.status, report.bytes);
  }

  const Completion completion;
  const int signal = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  std::optional<FileWatch> watch;
  std::mutex mutex;
  std::deque<Report> reports;
};

InterruptListener::InterruptListener(Interface& interface, const Endpoint& pipe, Completion completion)
    : mailbox_(std::make_unique<Mailbox>(std::move(completion))),
      reader_([this, &interface, pipe](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
          Bytes report(pipe.packetSize);
          const Transfer read = interface.Read(pipe.address, report, kReadSlice, stop);
          if (stop.stop_requested()) return;
          const Status status = read.status == Status::kTimeout ? Status::kOk : read.status;
          report.resize(read.length);
          if (status != Status::kOk || !report.empty()) mailbox_->Put({status, std::move(report)});
          if (status != Status::kOk) return;
        }
      }) {}

InterruptListener::~InterruptListener() = default;

}  // namespace platform::usb
