/*
 * Carries a RemotePrinter's requests and replies over TCP, each as a four-byte length followed by
 * that many bytes. One thread accepts a connection, serves it to its end and only then takes the
 * next. The constructor binds the socket before it starts the thread, so a bad address or a taken
 * port throws to the caller. The destructor signals an eventfd, which each wait for input also
 * watches, and joins the thread.
 */
#include "sim/printer/api/printer_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/core/api/descriptor.h"

namespace sim {
namespace {

using platform::Bytes;
using platform::Descriptor;

constexpr std::size_t kLengthField = 4;
// Well above the 260 bytes of the longest request, which is a four-byte header and 256 parameters.
constexpr std::uint32_t kLargestRequest = 4096;

Descriptor Listen(const std::string& address, std::uint16_t port) {
  // Only numeric addresses are taken, so a host name is refused rather than looked up.
  const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), address);
  }
  // Frees the address list on return and on a throw alike.
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  Descriptor socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  // Lets a restarted server bind while old connections to the port are still in TIME_WAIT.
  setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (!socket || bind(socket.Get(), found->ai_addr, found->ai_addrlen) != 0 || listen(socket.Get(), 8) != 0) {
    throw std::system_error(errno, std::generic_category(), address + " port " + std::to_string(port));
  }
  return socket;
}

}  // namespace

class PrinterServer::Impl {
 public:
  Impl(RemotePrinter& printer, const std::string& address, std::uint16_t port)
      : printer_(printer), listener_(Listen(address, port)), stop_(eventfd(0, EFD_CLOEXEC)) {
    if (!stop_) throw std::system_error(errno, std::generic_category(), "eventfd");
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    // Port 0 asks the system for a free port, so the real number is read back from the socket.
    getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Started last, because the thread uses the members set up before it.
    serving_ = std::thread([this] { AcceptAll(); });
  }

  ~Impl() {
    // Nothing reads the eventfd, so it stays readable: one write ends the wait inside a connection
    // and then the one for the next connection.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_.Get(), &one, sizeof one);
    serving_.join();
  }

  std::uint16_t Port() const { return port_; }

 private:
  // Waits for the descriptor to be readable; false once the server is to end.
  bool Await(int descriptor) const {
    pollfd waits[] = {{stop_.Get(), POLLIN, 0}, {descriptor, POLLIN, 0}};
    while (poll(waits, 2, -1) < 0) {
      // A signal only interrupts the wait; another error ends the serving.
      if (errno != EINTR) return false;
    }
    // Stopping wins when both are ready. A hang-up or an error on the other descriptor also
    // returns true, and the accept or recv that follows meets it.
    return (waits[0].revents & POLLIN) == 0;
  }

  void AcceptAll() {
    while (Await(listener_.Get())) {
      Descriptor connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      // Looked at once for each new connection. One that is already open goes on being served when
      // the fault is set later.
      if (!connection || printer_.Faults().fault == PrinterFault::kBusy) continue;  // Busy: closed at once.
      Serve(connection);
    }
  }

  void Serve(const Descriptor& connection) {
    Bytes inbox;
    while (Await(connection.Get())) {
      std::uint8_t buffer[2048];
      const ssize_t got = recv(connection.Get(), buffer, sizeof buffer, 0);
      // Zero means the client closed its side, a negative count that the connection failed.
      if (got <= 0) return;
      inbox.insert(inbox.end(), buffer, buffer + got);
      while (inbox.size() >= kLengthField) {
        const std::uint32_t length = platform::ByteReader(inbox).U32();
        // Checked before the body has arrived, so a huge length is not waited for.
        if (length > kLargestRequest) return;  // No frame of a request: the printer hangs up.
        // The rest of the frame is still to come. A five-byte request needs nine bytes here.
        if (inbox.size() < kLengthField + length) break;
        const Bytes request(inbox.begin() + kLengthField, inbox.begin() + kLengthField + length);
        inbox.erase(inbox.begin(), inbox.begin() + kLengthField + length);
        if (!Answer(connection, request)) return;
      }
    }
  }

  // False when the connection is to end.
  bool Answer(const Descriptor& connection, const Bytes& message) {
    // A frame carries one request; what else it holds is no request and is not answered.
    const auto length = RemotePrinter::RequestLength(message);
    // Half a request is dropped with its frame and not joined to the next one, unlike on USB,
    // where bytes gather across transfers.
    if (!length) return true;
    const RemotePrinter::Outcome outcome = printer_.Answer(platform::ByteSpan(message).first(*length));
    if (outcome.what == RemotePrinter::Outcome::What::kUnplug) return false;
    if (outcome.what != RemotePrinter::Outcome::What::kReply) return true;
    // The length is that of the reply after any fault, so a short or overlong reply still makes a
    // whole frame. The endless mark is not used here.
    const Bytes framed =
        platform::ByteWriter().U32(static_cast<std::uint32_t>(outcome.reply.size())).Put(outcome.reply).Take();
    for (std::size_t sent = 0; sent < framed.size();) {
      // One send may take only part of the frame. MSG_NOSIGNAL makes a vanished client an error
      // instead of a SIGPIPE that would end the process.
      const ssize_t done = send(connection.Get(), framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
      if (done <= 0) return false;
      sent += static_cast<std::size_t>(done);
    }
    return true;
  }

  RemotePrinter& printer_;
  Descriptor listener_, stop_;
  std::uint16_t port_ = 0;
  std::thread serving_;
};

PrinterServer::PrinterServer(RemotePrinter& printer, const std::string& address, std::uint16_t port)
    : impl_(std::make_unique<Impl>(printer, address, port)) {}

PrinterServer::~PrinterServer() = default;

std::uint16_t PrinterServer::Port() const { return impl_->Port(); }

}  // namespace sim
