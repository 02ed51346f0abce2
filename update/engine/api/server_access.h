// The server request engine: one agent queues requests, one worker thread runs them one at a time in queue order,
// and each request announces its start and end (an install also a pause) on the main thread while the worker waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"
#include "platform/http/api/http.h"
#include "update/engine/api/notifications.h"

namespace update {

using platform::PropertyList;

namespace note {
inline constexpr std::string_view kModelListWillStart = "FchServerAccessRequestModelListWillStart";
inline constexpr std::string_view kModelListDidFinish = "FchServerAccessRequestModelListDidFinished";
inline constexpr std::string_view kSoftwareListWillStart = "FchServerAccessRequestSoftwareListWillStart";
inline constexpr std::string_view kSoftwareListDidFinish = "FchServerAccessRequestSoftwareListDidFinished";
inline constexpr std::string_view kRcxFileListWillStart = "FchServerAccessRequestRCXFileListWillStartNotification";
inline constexpr std::string_view kRcxFileListDidEnd = "FchServerAccessRequestRCXFileListDidEndNotification";
inline constexpr std::string_view kFirmwareInformationWillStart =
    "FchServerAccessRequestFirmwareInformationWillStartNotification";
inline constexpr std::string_view kFirmwareInformationDidEnd =
    "FchServerAccessRequestFirmwareInformationDidEndNotification";
inline constexpr std::string_view kSoftwareInformationWillStart = "FchServerAccessRequestSoftwareInformationWillStart";
inline constexpr std::string_view kSoftwareInformationDidFinish =
    "FchServerAccessRequestSoftwareInformationDidFinished";
inline constexpr std::string_view kDownloadSoftwareWillStart = "FchServerAccessRequestDownloadSoftwareWillStart";
inline constexpr std::string_view kDownloadSoftwareDidFinish = "FchServerAccessRequestDownloadSoftwareDidFinished";
inline constexpr std::string_view kDownloadSoftwareDidUpdateProgress =
    "FchServerAccessRequestDownloadSoftwareDidUpdateProgress";
inline constexpr std::string_view kInstallSoftwareWillStart = "FchServerAccessRequestInstallSoftwareWillStart";
inline constexpr std::string_view kInstallSoftwareDidFinish = "FchServerAccessRequestInstallSoftwareDidFinished";
inline constexpr std::string_view kInstallSoftwareDidPause = "FchServerAccessRequestInstallSoftwareDidPaused";
inline constexpr std::string_view kDownloadRcxFileWillStart =
    "FchServerAccessRequestDownloadRCXFileWillStartNotification";
inline constexpr std::string_view kDownloadRcxFileDidEnd = "FchServerAccessRequestDownloadRCXFileDidEndNotification";
inline constexpr std::string_view kFirmwareVersionWillStart =
    "FchServerAccessRequestFirmwareVersionWillStartNotification";
inline constexpr std::string_view kFirmwareVersionDidEnd = "FchServerAccessRequesttFirmwareVersioDidEndNotification";
inline constexpr std::string_view kDriverUpdateWillStart =
    "FchServerAccessRequestDriverUpdateInformationWillStartNotification";
// The name ends in one blank; peers observe it as it stands.
inline constexpr std::string_view kDriverUpdateDidEnd =
    "FchServerAccessRequestDriverUpdateInformationDidEndNotification ";
inline constexpr std::string_view kLaunchApplicationWillStart =
    "FchServerAccessRequestLaunchApplicationWillStartNotification";
inline constexpr std::string_view kLaunchApplicationDidEnd =
    "FchServerAccessRequestLaunchApplicationDidEndNotification";
inline constexpr std::string_view kInvitationCheckWillStart =
    "FchServerAccessRequestInvitationCheckWillStartNotification";
inline constexpr std::string_view kInvitationCheckDidEnd = "FchServerAccessRequestInvitationCheckDidEndNotification";
}  // namespace note

// Keys of the notifications' user information.
inline constexpr std::string_view kRequestNameKey = "request unique software name";
inline constexpr std::string_view kRequestErrorKey = "server access request error alert num";
inline constexpr std::string_view kDownloadProgressKey = "download progress";

namespace domain {
inline constexpr std::string_view kAgent = "_SmartFetchwise.ServerAccessAgent";
inline constexpr std::string_view kModelList = "_SmartFetchwise.ServerAccessRequestModelList";
inline constexpr std::string_view kSoftwareList = "_SmartFetchwise.ServerAccessRequestSoftwareList";
inline constexpr std::string_view kSoftwareInformation = "_SmartFetchwise.ServerAccessRequestSoftwareInformation";
inline constexpr std::string_view kDownloadSoftware = "_SmartFetchwise.ServerAccessRequestDownloadSoftware";
inline constexpr std::string_view kInstallSoftware = "_SmartFetchwise.ServerAccessRequestInstallSoftware";
inline constexpr std::string_view kRcxFileList = "_SmartFetchwise.FchServerAccessRequestRCXFileList";
inline constexpr std::string_view kFirmwareInformation = "_SmartFetchwise.FchServerAccessRequestFirmwareInformation";
inline constexpr std::string_view kDownloadRcxFile = "_SmartFetchwise.FchServerAccessRequestDownloadRCXFile";
inline constexpr std::string_view kFirmwareVersion = "_SmartFetchwise.FchServerAccessRequestFirmwareVersion";
inline constexpr std::string_view kLaunchApplication = "_SmartFetchwise.SAR_ErrorLaunchApplicationDomainName";
inline constexpr std::string_view kDriverUpdate = "SAR_ErrorDriverUpdateInformation";
inline constexpr std::string_view kFileManager = "com.olvex.updatecenter.FileManager";
}  // namespace domain

// Codes of a request's error that say how its exchange with a server failed, the same in every domain of the road:
// each has its own alert, so that a failure never reads as another.
namespace failure {
inline constexpr int kCancelled = 1;
inline constexpr int kUnreachable = 4;  // no network, no such host, no answer
inline constexpr int kUnreadable = 7;   // a reply that is no list (not text, or nothing in it could be read)
inline constexpr int kUntrusted = 30;   // the server's certificate is not trusted, or not for its name
inline constexpr int kTooSlow = 31;     // it stalled, trickled, or took longer than an exchange may in all
inline constexpr int kTooLarge = 32;    // a reply larger than may be kept or written
inline constexpr int kCutShort = 33;    // the connection ended before the reply did
inline constexpr int kRedirected = 34;  // sent on to plain http or to a host that may not be reached
inline constexpr int kNoSpace = 35;     // the disk filled during a download
inline constexpr int kNoFolder = 36;    // the download folder is taken (a link, a file, another's) or cannot be made
}  // namespace failure

// Codes of an install's error for an archive that was not unpacked, each with its own alert.
namespace unpack {
inline constexpr int kTooLarge = 21;  // it would write more than one unpacking may, or holds too many members
inline constexpr int kNoRoom = 22;    // the disk has no room for it
// It holds a member that would land outside the folder that it is unpacked into: refused for what it holds, so that
// trying again cannot help.
inline constexpr int kRefused = 28;
}  // namespace unpack

// Codes of an install's error that the helper gave, each with its own alert: an item refused as older than what is
// installed, a helper that could make no folder of its own to check what it installs in, one that found another
// installation running for longer than it waits, and one whose own disks (the installation's, or that of its folder
// /var/lib/olvex-admin) had no room for what it copies, unpacks or lays. That last is not unpack::kNoRoom, which
// is the updater's own unpacking in the temporary folder. And an item whose information names a folder outside the
// installation's folders (or inside an application) to install it in, which neither the updater nor the helper
// writes: trying again cannot help.
namespace install {
inline constexpr int kOlderRefused = 23;
inline constexpr int kNoStaging = 24;
inline constexpr int kBusy = 25;
inline constexpr int kNoRoom = 26;
inline constexpr int kOutsideInstallation = 27;
}  // namespace install

// The code above for a failed exchange; a reply of no success is unreachable, but for a redirection, which is
// never followed: that is kRedirected.
int ExchangeFailureCode(platform::http::Error error);
int ExchangeFailureCode(const platform::http::Result& result);
// The same for a list: a reply of no success that is no redirection came from a server that was reached, and is no
// list, whatever it holds; it is kUnreadable, not kUnreachable, so that the person is not sent to check a network
// that works.
int ListFailureCode(const platform::http::Result& result);

struct RequestError {
  std::string domain;
  int code = 0;
  std::string reason;  // for the log and the warning texts only
  bool operator==(const RequestError& other) const { return domain == other.domain && code == other.code; }
};

PropertyList ErrorToPlist(const RequestError& error);
std::optional<RequestError> ErrorFromPlist(const PropertyList* value);
// The error of an end notification, when the request failed.
std::optional<RequestError> ErrorOf(const Notification& notification);
std::optional<std::string> RequestNameOf(const Notification& notification);

class Worker;
struct FirmwareScanner;

class Request {
 public:
  explicit Request(Worker* worker, std::optional<std::string> name = std::nullopt);
  virtual ~Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  virtual std::string_view StartNotificationName() const { return {}; }
  virtual std::string_view EndNotificationName() const { return {}; }
  virtual std::string_view PauseNotificationName() const { return {}; }
  virtual std::optional<PropertyList> RequestInfo() const { return std::nullopt; }
  PropertyList RequestResult() const;
  virtual void Execute() = 0;
  // From the main thread, while Execute may be running on the worker.
  virtual void Cancel() {}

  Worker* CurrentWorker() const { return worker_; }
  // The connections of the worker that runs this request, for the exchanges of Execute; none without a worker.
  platform::http::Session* Connections() const;
  // Raised when the worker cancels this request: every exchange of it ends at once, so that none waits out its
  // stall time-out after a cancel (the quit waits for the worker only so long).
  const std::atomic<bool>* CancelFlag() const { return cancelSource_; }
  bool CancelRequested() const { return *cancelSource_; }
  // A request that another runs inside its own Execute is cancelled with it.
  void ShareCancelOf(const Request& runner) { cancelSource_ = runner.CancelFlag(); }
  // Options for an exchange of Execute: the worker's connections and the cancel flag.
  platform::http::Options ExchangeOptions() const;
  // Whether the machine is online, as the worker read it for its present run of requests; read afresh without one.
  bool IsOnline() const;
  const std::optional<std::string>& UniqueSoftwareName() const { return name_; }
  void SetRequestError(const std::optional<RequestError>& error);
  std::optional<RequestError> Error() const;

 protected:
  void SendStart();
  void SendEnd();
  void SendPause();

 private:
  friend class Worker;
  // On the main thread: the start notification, once.
  void PostStart();
  Worker* worker_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cancelRequested_{false};
  const std::atomic<bool>* cancelSource_ = &cancelRequested_;
  std::optional<std::string> name_;
  mutable std::mutex errorMutex_;
  std::optional<RequestError> error_;
};

// The plain fetch of the list requests: GET, no header, the response cache when it is on. The status is not
// looked at; whatever body arrives is returned. The session, when given, is the requesting worker's.
// A cancel flag, when given, ends the fetch once raised.
std::optional<std::string> DownloadWithUrl(const std::optional<std::string>& url, std::optional<RequestError>& error,
                                           platform::http::Session* session = nullptr,
                                           const std::atomic<bool>* cancel = nullptr);

class Worker {
 public:
  Worker();
  void PutRequest(std::shared_ptr<Request> request);
  std::size_t NumOfRequests() const;
  void CancelWorkingRequest();
  void CancelAllRequest();
  std::shared_ptr<Request> CurrentRequest() const;
  // The connections that the requests keep between them; used on the worker's thread only. They close whenever the
  // queue runs empty, before the worker counts itself idle, so that none outlives the run of requests that opened it.
  platform::http::Session& Connections() { return connections_; }
  // The machine's interfaces are read once for a run of requests, on the worker's thread only, and again after the
  // queue has run empty: a check asks before each of its thousands of exchanges.
  bool IsOnline();

 private:
  friend class Request;
  void ExecuteRequests();
  // On the main thread, in the hand-over of a request's end: the next queued request becomes the working one and
  // posts its start in the same hand-over, so that a run of requests crosses to the main thread once per request.
  void StartNextRequest();
  platform::http::Session connections_;
  std::optional<bool> online_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<Request>> queue_;
  std::shared_ptr<Request> working_;
};

using QueueResult = std::optional<RequestError>;

class ServerAccessAgent {
 public:
  static ServerAccessAgent& Shared();

  QueueResult RequestToModelList();
  QueueResult RequestToSoftwareList();
  QueueResult RequestToSoftwareInformation(const std::string& name);
  QueueResult RequestToDownloadSoftware(const std::string& name);
  QueueResult RequestToInstallSoftware(const std::optional<std::string>& name);
  QueueResult RequestToDriverInformation();
  QueueResult RequestRCXFileList();
  QueueResult RequestFirmwareInformation();
  QueueResult RequestToRCXFileFromServer(const std::string& model);
  QueueResult RequestToFirmwareVersion(const std::string& queue, const std::string& mdl);
  QueueResult RequestToScannerFirmwareVersion(const FirmwareScanner& scanner);
  QueueResult RequestLaunchApplication(const std::string& path);
  QueueResult RequestToCheckInvitation();
  QueueResult RequestToSoftwareInformation(const std::vector<std::string>& names);
  QueueResult RequestToDownloadSoftware(const std::vector<std::string>& names);
  QueueResult RequestToInstallSoftware(const std::vector<std::string>& names);
  // Any request built elsewhere, such as a test's.
  QueueResult Queue(const std::function<std::shared_ptr<Request>(Worker*)>& make);

  void CancelCurrentRequest();
  void CancelAllRequest();
  std::string DownloadFolderPath() const;
  static int AlertMessageTypeWithError(const std::optional<RequestError>& error);
  Worker* CurrentWorker();

 private:
  ServerAccessAgent() = default;
  Worker* worker_ = nullptr;
  std::mutex mutex_;
};

}  // namespace update
