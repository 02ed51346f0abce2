// DevPipe for scanners on the network: the byte pipe of the NT protocol, on one TCP connection.
//
// The scanner's address comes from the settings utility's temporary address, the user's settings or the machine-wide
// settings, in that order. It may name a port ("192.0.2.1:1866", "[fe80::1%eth0]:1866"); else the port is 1865.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "companions/network/address.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/export.h"
#include "platform/core/api/user_cancel.h"
#include "scan/devpipe/api/byte_pipe.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/interface_type.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"

namespace {

using namespace std::chrono_literals;

// What DDGetLastError answers. The driver turns these into error words of its own.
enum PipeError : std::int16_t {
  kNoError = 0,
  kNotReady = 1,
  kRefused = 7,    // nothing listens at the address
  kNoRoute = 8,    // the address cannot be reached, or is no address
  kLost = 9,       // the peer has gone, or the transfer was broken off
  kTimedOut = 11,  // the peer was silent for too long, or took too long over one transfer
  kClosed = 16     // the peer closed or reset the connection
};

// How long the peer may be silent in a transfer, and how long one transfer may take in all: a peer that sends a byte
// now and then must not hold a read for ever.
constexpr auto kSilence = 30s;
constexpr auto kLongestTransfer = 300s;
constexpr std::size_t kLongestTempKey = 31;

// The first source that names an address.
std::string FindAddress(const RegInfo& reg) {
  if (reg.pDataSourceSpec) {
    const std::string key = ModelName(*reg.pDataSourceSpec).substr(0, kLongestTempKey);
    char temporary[kTempAddressSize] = {};
    // It serves one start only.
    if (OlGetTempIPAddress(key.c_str(), temporary, sizeof temporary) && temporary[0] != '\0') {
      OlDeleteTempIPAddress(key.c_str());
      OlDeleteTempLocalUse(key.c_str());
      return temporary;
    }
  }
  if (reg.pSettingsSpec) {
    CSettingPrefs settings(reg.pSettingsSpec);
    OlSettingPrefs record{};
    if (settings.Open() && settings.GetPrefsData(&record) && !record.addresses[0].View().empty()) {
      return record.addresses[0].String();
    }
  }
  if (reg.pDataSourceSpec) {
    const auto machine = MachineSettingsFile(*reg.pDataSourceSpec);
    ScannerAddress record{};
    if (machine && OlGetResSettingAddress(&*machine, &record)) return record.addresses[0].String();
  }
  return {};
}

class Pipe {
 public:
  ~Pipe() {
    Close();
    if (wake_ >= 0) close(wake_);
  }

  void Init(const RegInfo* reg) {
    Close();
    address_ = reg ? FindAddress(*reg) : std::string();
    initialized_ = true;
    error_ = kNoError;
  }

  bool Open() {
    {
      // From here on an abort ends this open; one that came before does not. This is the only place that forgets an
      // abort, so that one that falls while the last connection closes still ends the connect below.
      const std::lock_guard lock(mutex_);
      aborted_ = false;
      eventfd_t stale = 0;
      if (wake_ >= 0) eventfd_read(wake_, &stale);
    }
    Close();
    if (!initialized_) return Fail(kNotReady);
    const auto endpoint = netpipe::ParseAddress(address_);
    if (!endpoint) return Fail(kNoRoute);
    netpipe::ConnectFailure failure = netpipe::ConnectFailure::kNone;
    const int socket = netpipe::Connect(*endpoint, kSilence, failure, wake_);
    const std::lock_guard lock(mutex_);
    if (socket >= 0 && aborted_) close(socket);
    if (socket < 0 || aborted_) {
      // A connect that the user or the driver broke off reads as a broken-off transfer, not as a scanner that cannot
      // be reached or does not answer.
      return Fail(aborted_ || failure == netpipe::ConnectFailure::kCancelled ? kLost
                  : failure == netpipe::ConnectFailure::kRefused             ? kRefused
                  : failure == netpipe::ConnectFailure::kTimedOut            ? kTimedOut
                                                                             : kNoRoute);
    }
    socket_ = socket;
    error_ = kNoError;
    broken_ = kNoError;
    aborted_ = false;
    return true;
  }

  void Close() {
    const std::lock_guard lock(mutex_);
    if (socket_ >= 0) close(std::exchange(socket_, -1));
    broken_ = kNoError;
  }

  // Another thread may wait in a transfer: shutting the socket down wakes it, and it fails. One that waits in a
  // connect has no socket here yet: the wake ends its wait.
  void Abort() {
    const std::lock_guard lock(mutex_);
    aborted_ = true;
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
    if (wake_ >= 0) eventfd_write(wake_, 1);
  }

  bool Read(std::uint8_t* buffer, std::int32_t length) {
    const int socket = Socket();
    if (socket < 0 || !buffer || length < 0) return Fail(kNotReady);
    if (const PipeError broken = broken_; broken != kNoError) return Fail(broken);
    const platform::Deadline deadline(kLongestTransfer);
    std::int32_t done = 0;
    while (done < length) {
      if (!WaitFor(socket, POLLIN, deadline)) return false;
      const ssize_t count = recv(socket, buffer + done, static_cast<std::size_t>(length - done), 0);
      if (count > 0) {
        done += static_cast<std::int32_t>(count);
      } else if (count == 0) {
        return Break(kClosed);
      } else if (errno != EINTR && errno != EAGAIN) {
        return Break(ErrorOf(errno));
      }
    }
    return true;
  }

  bool Write(const std::uint8_t* buffer, std::int32_t length) {
    const int socket = Socket();
    if (socket < 0 || !buffer || length < 0) return Fail(kNotReady);
    if (const PipeError broken = broken_; broken != kNoError) return Fail(broken);
    const platform::Deadline deadline(kLongestTransfer);
    std::int32_t done = 0;
    while (done < length) {
      if (!WaitFor(socket, POLLOUT, deadline)) return false;
      const ssize_t count = send(socket, buffer + done, static_cast<std::size_t>(length - done), MSG_NOSIGNAL);
      if (count > 0) {
        done += static_cast<std::int32_t>(count);
      } else if (count < 0 && errno != EINTR && errno != EAGAIN) {
        return Break(ErrorOf(errno));
      }
    }
    return true;
  }

  bool HasData() {
    const int socket = Socket();
    pollfd waiting{socket, POLLIN, 0};
    return socket >= 0 && poll(&waiting, 1, 0) == 1 && waiting.revents & POLLIN;
  }

  bool IsOpen() { return Socket() >= 0; }
  std::int16_t LastError() const { return error_; }

 private:
  bool Fail(PipeError error) {
    error_ = error;
    return false;
  }

  int Socket() {
    const std::lock_guard lock(mutex_);
    return socket_;
  }

  static PipeError ErrorOf(int error) { return error == ECONNRESET || error == EPIPE ? kClosed : kLost; }

  // A transfer that failed part of the way leaves the stream out of step: every later one fails at once with the same
  // error, until the pipe is opened again. So a silent peer costs one wait, not one for each step that follows.
  bool Break(PipeError error) {
    const std::lock_guard lock(mutex_);
    // Our own abort ends the transfer as the peer's hang-up would; it is told as broken off.
    if (aborted_) error = kLost;
    if (broken_ == kNoError) broken_ = error;
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
    return Fail(broken_);
  }

  // False, with an error, when the peer stays silent, the transfer takes too long or the peer has gone.
  bool WaitFor(int socket, short events, const platform::Deadline& deadline) {
    pollfd waiting{socket, events, 0};
    const int ready = platform::Poll({&waiting, 1}, std::min<platform::Duration>(kSilence, deadline.Remaining()));
    if (ready == 0) return Break(kTimedOut);
    if (ready < 0) return Break(kLost);
    if (waiting.revents & POLLERR) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
      return Break(ErrorOf(error));
    }
    if (waiting.revents & POLLNVAL) return Break(kLost);
    if (waiting.revents & POLLHUP && !(waiting.revents & POLLIN)) return Break(kClosed);
    return true;
  }

  std::mutex mutex_;
  int socket_ = -1;
  std::string address_;
  bool initialized_ = false;
  bool aborted_ = false;
  const int wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // readable after an abort, for a connect under way
  std::atomic<std::int16_t> error_ = kNoError;
  std::atomic<PipeError> broken_ = kNoError;
};

// It goes with the bundle's code, socket and all, so that unloading the bundle leaves nothing of it behind. A transfer
// that still comes during exit finds the pipe closed.
Pipe& ThePipe() {
  static Pipe pipe;
  return pipe;
}

}  // namespace

OLVEX_EXPORT void DDInit(RegInfo* reg) {
  platform::ExportGuard([&] { ThePipe().Init(reg); });
}
OLVEX_EXPORT void DDExit() {
  platform::ExportGuard([&] { ThePipe().Close(); });
}
OLVEX_EXPORT bool DDOpen() {
  return platform::ExportGuard(false, [&]() -> bool { return ThePipe().Open(); });
}
OLVEX_EXPORT void DDClose() {
  platform::ExportGuard([&] { ThePipe().Close(); });
}
OLVEX_EXPORT bool DDRead(std::uint8_t* buffer, std::int32_t length) {
  return platform::ExportGuard(false, [&]() -> bool { return ThePipe().Read(buffer, length); });
}
OLVEX_EXPORT bool DDWrite(const std::uint8_t* buffer, std::int32_t length) {
  return platform::ExportGuard(false, [&]() -> bool { return ThePipe().Write(buffer, length); });
}
OLVEX_EXPORT std::int16_t DDGetLastError() {
  return platform::ExportGuard(kNotReady, [&]() -> std::int16_t { return ThePipe().LastError(); });
}
OLVEX_EXPORT bool DDGetPortDescription(PortDescription* description) {
  return platform::ExportGuard(false, [&]() -> bool {
    if (!description) return false;
    *description = {.interfaceType = kInterfaceNetwork};
    return true;
  });
}
OLVEX_EXPORT std::int16_t DDIsReady() {
  return platform::ExportGuard(std::int16_t{0}, [&]() -> std::int16_t { return ThePipe().IsOpen(); });
}
OLVEX_EXPORT void DDAbort() {
  platform::ExportGuard([&] { ThePipe().Abort(); });
}
OLVEX_EXPORT std::uint8_t DDGetDataReadStatus() {
  return platform::ExportGuard(std::uint8_t{0}, [&]() -> std::uint8_t { return ThePipe().HasData(); });
}
OLVEX_EXPORT bool DDGetInternetAddressToName(const char*, char*) {
  return platform::ExportGuard(false, [&]() -> bool { return false; });
}
