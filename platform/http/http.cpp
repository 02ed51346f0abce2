#include "platform/http/api/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/core/api/files.h"

namespace platform::http {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";
// The most of a refused reply's page that is read, and dropped, so that its connection serves the next exchange of
// a session; a longer page ends the exchange, and its connection, at once.
constexpr std::int64_t kMaxDroppedPageBytes = 64 * 1024;

void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// One transfer kept between exchanges: libcurl keeps its connections, and the TLS sessions of their peers, with it.
// Every exchange sets all its options afresh, so nothing of one exchange carries into the next but those.
struct Session::State {
  std::unique_ptr<CURL, CurlDeleter> handle;
};

struct SessionAccess {
  static Session::State& Of(Session& session) { return *session.state_; }
};

Session::Session() : state_(std::make_unique<State>()) {}
Session::~Session() = default;
void Session::Close() { state_->handle.reset(); }

namespace {

// What the callbacks of one exchange share, across its redirections.
struct Exchange {
  const Options* options = nullptr;
  Response* response = nullptr;
  int file = -1;  // the download's file, or -1 to keep the body in memory
  std::int64_t maxBytes = 0;
  Duration deadline = kForever;  // on the platform clock
  bool following = false;        // this reply's body is that of a redirection that is followed: not kept
  long status = 0;               // of the reply whose headers came last
  bool stalled = false;
  bool trickled = false;
  bool overtime = false;
  bool cancelled = false;
  bool writeFailed = false;
  bool noSpace = false;
  bool tooLarge = false;
  bool refused = false;  // the final reply's status is no success, and the caller takes only successes
  std::int64_t lastReceived = 0;
  std::int64_t lastSent = 0;
  Duration lastActivity = Now();
  // The window over which kTrickleBytes must arrive: when it opened, and the bytes seen by then.
  Duration windowStart = Now();
  std::int64_t windowBytes = 0;
  std::int64_t discarded = 0;  // bodies of the redirections followed so far
};

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

bool IsRedirection(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the reply whose headers are being read will be refused for its status once they end.
bool RefusedStatus(const Exchange& exchange) {
  return !exchange.options->anyStatus && !exchange.following && exchange.status >= 200 && !IsSuccess(exchange.status);
}

std::optional<std::int64_t> ParseLength(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Room for this user on the disk of the open file, or nullopt when it cannot be told.
std::optional<std::int64_t> FreeBytes(int file) {
  const std::optional<platform::DiskRoom> room = platform::RoomOnDisk(file);
  if (!room) return std::nullopt;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(room->bytes, INT64_MAX));
}

size_t OnHeader(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::string_view line(data, size * count);
  // Each reply of a redirection, and each interim reply, starts its headers anew: only the last counts.
  if (line.starts_with("HTTP/")) {
    exchange.response->headers.clear();
    exchange.status = 0;
    if (const auto blank = line.find(' '); blank != std::string_view::npos && line.size() >= blank + 4) {
      long status = 0;
      for (const char c : line.substr(blank + 1, 3)) status = c >= '0' && c <= '9' ? status * 10 + (c - '0') : -1000;
      exchange.status = std::max(0L, status);
    }
    exchange.following = exchange.options->followRedirects && IsRedirection(exchange.status);
  } else if (line == "\r\n" || line == "\n") {
    // A reply whose status is no success is refused as its headers end: not a byte of its page is kept.
    if (RefusedStatus(exchange)) exchange.refused = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string name = Lower(std::string(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    // A length that is past the bound, or past the room on the disk, ends the exchange before its body comes.
    if (name == "content-length" && RefusedStatus(exchange)) {
      if (const auto length = ParseLength(value); !length || *length > kMaxDroppedPageBytes) {
        exchange.refused = true;
        return 0;
      }
    } else if (name == "content-length" && !exchange.following) {
      if (const auto length = ParseLength(value)) {
        if (*length > exchange.maxBytes) {
          exchange.tooLarge = true;
          return 0;
        }
        if (exchange.file >= 0) {
          if (const auto room = FreeBytes(exchange.file); room && *length > *room) {
            exchange.noSpace = true;
            return 0;
          }
        }
      }
    }
    exchange.response->headers[name] = std::move(value);
  }
  return size * count;
}

// False with errno set when the file could not take the bytes.
bool WriteAll(int file, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const size_t bytes = size * count;
  if (exchange.options->cancel != nullptr && exchange.options->cancel->load()) {
    exchange.cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (exchange.refused) {
    // Read and dropped, a short page, to keep the connection; a long one is not worth it.
    exchange.discarded += static_cast<std::int64_t>(bytes);
    return exchange.discarded > kMaxDroppedPageBytes ? CURL_WRITEFUNC_ERROR : bytes;
  }
  if (exchange.following) {
    // The page of a redirection that is followed is nobody's reply, but it is bounded like one.
    exchange.discarded += static_cast<std::int64_t>(bytes);
    if (exchange.discarded > kMaxReplyBytes) {
      exchange.tooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
  }
  if (exchange.response->bodyBytes + static_cast<std::int64_t>(bytes) > exchange.maxBytes) {
    exchange.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (exchange.file >= 0) {
    if (!WriteAll(exchange.file, data, bytes)) {
      (errno == ENOSPC || errno == EDQUOT ? exchange.noSpace : exchange.writeFailed) = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    exchange.response->body.append(data, bytes);
  }
  exchange.response->bodyBytes += static_cast<std::int64_t>(bytes);
  return bytes;
}

int OnProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& exchange = *static_cast<Exchange*>(context);
  const Options& options = *exchange.options;
  if (options.cancel != nullptr && options.cancel->load()) {
    exchange.cancelled = true;
    return 1;
  }
  const Duration now = Now();
  if (now >= exchange.deadline) {
    exchange.overtime = true;
    return 1;
  }
  // Counted over the redirections too, so that a chain of them is no way round the stall time-out.
  const std::int64_t seen = exchange.discarded + exchange.response->bodyBytes + sent;
  // A body on its way out counts as life as well.
  if (sent != exchange.lastSent) {
    exchange.lastSent = sent;
    exchange.lastActivity = now;
  }
  if (received != exchange.lastReceived) {
    exchange.lastReceived = received;
    exchange.lastActivity = now;
    if (options.progress && !exchange.following) {
      const auto announced = total > 0 ? std::optional<std::int64_t>(total) : std::nullopt;
      if (!options.progress(received, announced)) {
        exchange.cancelled = true;
        return 1;
      }
    }
  } else if (options.stallTimeout != kForever && now - exchange.lastActivity >= options.stallTimeout) {
    exchange.stalled = true;
    return 1;
  }
  // A peer that sends a byte now and then is as stuck as one that sends none.
  if (options.stallTimeout != kForever && now - exchange.windowStart >= options.stallTimeout) {
    if (seen - exchange.windowBytes < kTrickleBytes) {
      exchange.trickled = true;
      return 1;
    }
    exchange.windowStart = now;
    exchange.windowBytes = seen;
  }
  return 0;
}

Error Classify(CURLcode code, const Exchange& exchange) {
  if (exchange.cancelled) return Error::kCancelled;
  if (exchange.refused) return Error::kStatus;
  if (exchange.stalled || exchange.trickled || exchange.overtime) return Error::kTimedOut;
  if (exchange.tooLarge) return Error::kTooLarge;
  if (exchange.noSpace) return Error::kNoSpace;
  if (exchange.writeFailed) return Error::kCannotWrite;
  switch (code) {
    case CURLE_OK: return Error::kNone;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Error::kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Error::kCannotResolve;
    case CURLE_COULDNT_CONNECT: return Error::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return Error::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return Error::kCertificate;
    case CURLE_TOO_MANY_REDIRECTS: return Error::kTooManyRedirects;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM: return Error::kConnectionLost;
    case CURLE_WRITE_ERROR: return Error::kCannotWrite;
    case CURLE_FILESIZE_EXCEEDED: return Error::kTooLarge;
    default: return Error::kFailed;
  }
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The scheme and host of an address, in lower case; empty when it cannot be read.
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  const auto part = [&](CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
    std::string value = Lower(text);
    curl_free(text);
    return value;
  };
  return {part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
}

// Why a redirection from the exchange that began at `first` to `next` is not followed; empty when it may be.
std::string RedirectRefusal(const std::string& first, const std::string& next, const Options& options) {
  const auto [scheme, host] = SchemeAndHost(next);
  if (scheme != "https") return "a redirection to " + next + " leaves https";
  if (host.empty()) return "a redirection to " + next + " names no host";
  if (host == SchemeAndHost(first).second) return {};
  for (const std::string& allowed : options.redirectHosts) {
    if (allowed == kAnyHost || Lower(allowed) == host) return {};
  }
  return "a redirection to " + next + " leads to another host";
}

Result Perform(std::string_view url, const Options& options, int file, const std::function<void(CURL*)>& method) {
  Result result;
  if (url.empty()) {
    result.error = Error::kBadUrl;
    result.message = "no address";
    return result;
  }
  InitialiseOnce();
  std::unique_ptr<CURL, CurlDeleter> own;
  CURL* curl = nullptr;
  if (options.session != nullptr) {
    auto& kept = SessionAccess::Of(*options.session).handle;
    if (!kept) kept.reset(curl_easy_init());
    curl = kept.get();
  } else {
    own.reset(curl_easy_init());
    curl = own.get();
  }
  // A kept transfer forgets this exchange's options as it ends: they point at its callbacks, buffer and headers.
  struct Forget {
    CURL* curl;
    ~Forget() {
      if (curl != nullptr) curl_easy_reset(curl);
    }
  } forget{options.session != nullptr ? curl : nullptr};
  if (curl == nullptr) {
    result.error = Error::kFailed;
    result.message = "no transfer could be made";
    return result;
  }
  const bool download = file >= 0;
  const Duration limit = std::min(options.timeout, download ? kDownloadTimeLimit : kReplyTimeLimit);
  const std::int64_t kindBytes = download ? kMaxDownloadBytes : kMaxReplyBytes;
  Exchange exchange{.options = &options,
                    .response = &result.response,
                    .file = file,
                    .maxBytes = options.maxBytes > 0 ? std::min(options.maxBytes, kindBytes) : kindBytes,
                    .deadline = Now() + limit};
  char errors[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  // Redirections are followed here, one by one, so that each is checked before it is asked.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Never switched off, whatever the caller wants.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* authorities = std::getenv("OLVEX_CA_FILE"); authorities != nullptr && *authorities != '\0') {
    curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  if (options.connectTimeout != kForever)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(1, RealMilliseconds(options.connectTimeout)));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : options.headers) {
    const std::string line = name + ": " + value;
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer == nullptr) {
      result.error = Error::kFailed;
      result.message = "no memory for the headers";
      return result;
    }
    static_cast<void>(headers.release());
    headers.reset(longer);
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  method(curl);

  const std::string first(url);
  std::string address = first;
  CURLcode code = CURLE_OK;
  for (long redirections = 0;; ++redirections) {
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    // What is left of the whole exchange's time, for this leg; the progress check tells it by its own name.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     std::max<long>(1, RealMilliseconds(std::max(Duration::zero(), exchange.deadline - Now()))));
    exchange.lastReceived = 0;
    exchange.lastSent = 0;
    code = curl_easy_perform(curl);
    if (code == CURLE_OPERATION_TIMEDOUT && Now() >= exchange.deadline) exchange.overtime = true;
    if (code != CURLE_OK || !exchange.following) break;
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) {
      // A redirection that points nowhere is the answer as it stands; its page was not kept, so say so.
      result.error = Error::kRedirectRefused;
      result.message = "a redirection named no address";
      break;
    }
    const std::string next = location;
    if (redirections + 1 > kMaxRedirects) {
      code = CURLE_TOO_MANY_REDIRECTS;
      break;
    }
    if (std::string refusal = RedirectRefusal(first, next, options); !refusal.empty()) {
      result.error = Error::kRedirectRefused;
      result.message = std::move(refusal);
      break;
    }
    // As a browser does: a post that is sent on by 301, 302 or 303 becomes a plain fetch.
    if (exchange.status != 307 && exchange.status != 308) curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    address = next;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.response.status = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
    result.response.finalUrl = effective;
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    result.response.contentLength = length;
  if (result.error != Error::kNone) return result;
  result.error = Classify(code, exchange);
  // Judged at the end as well, for a reply whose headers were never seen to end.
  if (result.Ok() && !options.anyStatus && !IsSuccess(status)) result.error = Error::kStatus;
  if (result.error == Error::kStatus) {
    result.response.body.clear();
    result.response.bodyBytes = 0;
    result.message = "the server answered " + std::to_string(status);
    return result;
  }
  if (!result.Ok()) {
    if (exchange.stalled) {
      result.message = "no data came for too long";
    } else if (exchange.trickled) {
      result.message = "data came too slowly for too long";
    } else if (exchange.overtime) {
      result.message = "the exchange took longer than it may in all";
    } else if (exchange.cancelled) {
      result.message = "cancelled";
    } else if (exchange.tooLarge) {
      result.message = "the reply is larger than may be " + std::string(download ? "written" : "kept");
    } else if (exchange.noSpace) {
      result.message = "the disk has no room for the download";
    } else {
      result.message = errors[0] != '\0' ? errors : curl_easy_strerror(code);
    }
  }
  return result;
}

}  // namespace

std::string_view ErrorName(Error error) {
  switch (error) {
    case Error::kNone: return "no error";
    case Error::kBadUrl: return "bad address";
    case Error::kCannotResolve: return "host not found";
    case Error::kCannotConnect: return "cannot connect";
    case Error::kTimedOut: return "timed out";
    case Error::kCertificate: return "certificate not trusted";
    case Error::kTooManyRedirects: return "too many redirections";
    case Error::kRedirectRefused: return "redirection refused";
    case Error::kTooLarge: return "reply too large";
    case Error::kNoSpace: return "disk full";
    case Error::kConnectionLost: return "connection lost";
    case Error::kCancelled: return "cancelled";
    case Error::kCannotWrite: return "cannot write";
    case Error::kStatus: return "no success status";
    case Error::kFailed: return "failed";
  }
  return "failed";
}

bool IsSuccess(long status) { return status >= 200 && status <= 299 && status != 206; }

Result Get(std::string_view url, const Options& options) {
  return Perform(url, options, -1, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); });
}

Result Post(std::string_view url, std::string_view body, std::string_view contentType, const Options& options) {
  Options withType = options;
  if (!contentType.empty()) withType.headers["Content-Type"] = std::string(contentType);
  const std::string copy(body);
  return Perform(url, withType, -1, [&copy](CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(copy.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, copy.c_str());
  });
}

Result Download(std::string_view url, const std::filesystem::path& file, const Options& options) {
  Result refused;
  refused.error = Error::kCannotWrite;
  struct stat status {};
  if (::lstat(file.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode) || ::unlink(file.c_str()) != 0) {
      refused.message = "the file's place holds something that is not a plain file";
      return refused;
    }
  }
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    refused.message = "the file cannot be made";
    return refused;
  }
  Result result = Perform(url, options, descriptor, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); });
  if (::close(descriptor) != 0 && result.Ok()) {
    result.error = Error::kCannotWrite;
    result.message = "the file could not be written";
  }
  if (!result.Ok()) ::unlink(file.c_str());
  return result;
}

}  // namespace platform::http
