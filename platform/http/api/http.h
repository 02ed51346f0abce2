// HTTP and HTTPS on libcurl: one synchronous exchange at a time per call, from any thread. Certificates and host
// names are always checked; OLVEX_CA_FILE, when set, names the only authorities trusted (tests use it for their own
// authority). A reply whose status is no success is a failure, its body neither kept nor written, unless the caller
// asks for every status. Redirections are not followed unless the caller asks; then at most ten, only over https,
// and only to the host first asked or to one that the caller names, and the reply tells the address that finally
// answered. Every exchange is bounded in time as a whole and in what it keeps, whatever the caller asks.
// Every time-out runs on the platform clock, so tests that speed it up see them come early.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/clock.h"

namespace platform::http {

// The connections that a run of exchanges keeps open between them, so that each does not open one anew (and shake
// hands for TLS again). A session belongs to one thread at a time; an exchange that names none opens its own
// connection and closes it at its end. The session's owner decides when the kept connections close: at `Close`, or
// when the session goes.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Closes every kept connection now. The session stays usable and opens new ones as they are needed.
  void Close();

 private:
  friend struct SessionAccess;
  struct State;
  std::unique_ptr<State> state_;
};

// The longest that an exchange whose reply is kept in memory may take in all: a few megabytes over a slow line.
inline constexpr Duration kReplyTimeLimit = std::chrono::minutes(5);
// The longest that a download may take in all: the largest package that the suite fetches over a slow line.
inline constexpr Duration kDownloadTimeLimit = std::chrono::hours(2);
// The most of a reply that is kept in memory (lists, information files, pages, banners).
inline constexpr std::int64_t kMaxReplyBytes = std::int64_t{8} << 20;
// The most that a download writes.
inline constexpr std::int64_t kMaxDownloadBytes = std::int64_t{4} << 30;
// Fewer body bytes than this within a stall time-out count as a stall: a trickle of bytes is no progress.
inline constexpr std::int64_t kTrickleBytes = 1024;
// Named in `Options::redirectHosts`, lets a redirection lead to any host (over https still): for the maker's
// redirect service, whose answer is whatever server it leads to.
inline constexpr std::string_view kAnyHost = "*";

enum class Error {
  kNone,
  kBadUrl,            // empty, unparsable, or a scheme other than http and https
  kCannotResolve,     // the host name has no address
  kCannotConnect,     // refused, unreachable, or no network
  kTimedOut,          // no connection, too few bytes for `stallTimeout`, or the whole exchange took too long
  kCertificate,       // the peer's certificate is not trusted, or is not for the host named
  kTooManyRedirects,  // more than ten
  kRedirectRefused,   // a redirection to plain http, or to a host that may not be reached
  kTooLarge,          // the reply is, or announced it would be, larger than may be kept or written
  kConnectionLost,    // the peer ended the exchange early, a body shorter than its length among them
  kCancelled,         // the cancel flag was raised, or the progress callback asked to stop
  kCannotWrite,       // the file of a download could not be made or written
  kNoSpace,           // the disk of a download is full, or has no room for the length announced
  kStatus,            // the reply's status is no success (see `IsSuccess`), and the caller did not take every status
  kFailed,            // anything else
};

// A short English name of the error, for logs.
std::string_view ErrorName(Error error);

// Whether a reply of this status is the answer asked for: 200 to 299, but for 206, a part of the body, which no
// exchange here asks for. A redirection, a "not modified" (nothing here asks whether a copy is current) and every
// error are not.
bool IsSuccess(long status);

struct Options {
  // The whole exchange, connection, redirections and body together. It can only shorten the bound of its kind
  // (kReplyTimeLimit, kDownloadTimeLimit); kForever leaves that.
  Duration timeout = kForever;
  Duration connectTimeout = std::chrono::seconds(60);
  // The exchange fails with kTimedOut when fewer than kTrickleBytes arrive for this long.
  Duration stallTimeout = std::chrono::seconds(60);
  // The most of the body that is kept or written; 0, or more than its kind's bound (kMaxReplyBytes,
  // kMaxDownloadBytes), is that bound. A body that passes it, or a length announced past it, is kTooLarge.
  std::int64_t maxBytes = 0;
  // Added to the request as they stand, "Name" -> "value".
  std::map<std::string, std::string> headers;
  // Read often during the exchange, from the calling thread; raising it ends the exchange with kCancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Called on the calling thread as body bytes arrive: bytes so far, and the announced length (nullopt when the
  // peer gave none). Returning false cancels.
  std::function<bool(std::int64_t received, std::optional<std::int64_t> total)> progress;
  // On: a reply of any status is the answer, its body kept or written as it came, and the caller judges it (a probe
  // that only asks whether anything answers, an exchange whose answer is the "location" of a redirection). Off: a
  // reply whose status is no success (`IsSuccess`) ends the exchange as kStatus as soon as its headers are read, so
  // that nothing of an error page is parsed, cached or kept as a file; its status and headers are still told.
  bool anyStatus = false;
  // Off: a redirection is not followed; it is a kStatus failure, or with `anyStatus` the answer as it stands, whose
  // "location" header tells where it pointed. Nothing is sent to the address that it names. On: it is followed, as
  // checked below, for a caller whose answer lies where a redirection leads (the maker's redirect service).
  bool followRedirects = false;
  // Hosts besides the one first asked that a followed redirection may lead to (kAnyHost: any). Whatever they are, a
  // redirection to plain http is refused.
  std::vector<std::string> redirectHosts;
  // When set, the exchange goes over the session's kept connections and leaves its own there for the next.
  Session* session = nullptr;
};

struct Response {
  long status = 0;       // 0 when no reply came
  std::string finalUrl;  // the address that answered, after the redirections
  // Header names in lower case, those of the final reply only.
  std::map<std::string, std::string> headers;
  std::optional<std::int64_t> contentLength;  // as the final reply announced it
  std::string body;                           // empty for a download to a file
  std::int64_t bodyBytes = 0;
};

struct Result {
  Error error = Error::kNone;
  std::string message;  // curl's own words, for a log; empty on success
  Response response;

  bool Ok() const { return error == Error::kNone; }
};

// A reply whose status is no success is kStatus, with the status and headers in `response` and no body, unless
// `Options::anyStatus`: then a 404 with its page is a success at this level, and the caller looks at
// `response.status`.
Result Get(std::string_view url, const Options& options = {});
Result Post(std::string_view url, std::string_view body, std::string_view contentType, const Options& options = {});

// Streams the body of a GET into the file, which is made anew with mode 0600 (a link or other non-regular file there
// is refused, kCannotWrite). Only a success's body is written, unless `Options::anyStatus`; on failure the file is
// removed.
Result Download(std::string_view url, const std::filesystem::path& file, const Options& options = {});

}  // namespace platform::http
