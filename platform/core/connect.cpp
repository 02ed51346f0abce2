/*
 * Connects a socket within a time limit, giving 0 or an errno number. The socket is made
 * non-blocking for the attempt, WaitConnected polls it together with an optional wake descriptor,
 * and a blocking socket gets its old flags back.
 */
#include "platform/core/api/connect.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "platform/core/api/user_cancel.h"

namespace platform {
namespace {

int WaitConnected(int socket, Duration timeout, int wake) {
  const Deadline deadline(timeout);
  for (;;) {
    pollfd watched[] = {{.fd = socket, .events = POLLOUT, .revents = 0}, {.fd = wake, .events = POLLIN, .revents = 0}};
    // Without a wake descriptor only the first entry is polled, and the second's revents stays 0.
    const int ready = Poll(std::span(watched, wake >= 0 ? 2 : 1), deadline.Remaining());
    if (ready < 0) return errno;
    if (ready > 0 && watched[1].revents != 0) return ECANCELED;
    if (ready > 0) {
      int problem = 0;
      socklen_t size = sizeof problem;
      // Ready to write means only that the attempt is over; SO_ERROR tells whether it succeeded.
      if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &problem, &size) != 0) return errno;
      return problem;
    }
    if (deadline.Passed()) return ETIMEDOUT;
    // The clock's rounding woke us early.
  }
}

}  // namespace

int ConnectWithin(int socket, const sockaddr* address, socklen_t length, Duration timeout, int wake) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return errno;
  if ((flags & O_NONBLOCK) == 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int result = 0;
  if (connect(socket, address, length) != 0) {
    // EINTR leaves the connect going on, as EINPROGRESS does.
    result = errno == EINPROGRESS || errno == EINTR ? WaitConnected(socket, timeout, wake) : errno;
  }
  // A failure to restore the flags is reported only when the connect itself had none.
  if ((flags & O_NONBLOCK) == 0 && fcntl(socket, F_SETFL, flags) != 0 && result == 0) result = errno;
  return result;
}

}  // namespace platform
