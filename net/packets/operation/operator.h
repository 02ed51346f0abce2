// Packet operators, their options, and the workers that run each exchange on the shared thread pool.
#pragma once

#include <Poco/Runnable.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/packets/api/kvg.h"
#include "net/packets/ports/port.h"

namespace kvg {

class CKVOperatorConfig {
 public:
  static CKVOperatorConfig& Get();
  KVERR Initialize(const std::string& definitions);
  KVERR Terminate();
  KVERR IsInitialized(bool& initialised);
  KVERR GetOption(const std::string& name, std::int32_t& value) const;
  KVERR SetOption(const std::string& name, std::int32_t value);

 private:
  std::mutex lock_;
  bool initialised_ = false;
  std::atomic<std::int32_t> retry_{0};
  std::atomic<std::int32_t> discoverRetry_{0};
  std::atomic<std::int64_t> discoverIntervalUs_{-1};
};

// The signal that ends every worker of one exchange.
class CSignal {
 public:
  void On() { on_ = true; }
  bool Get() const { return on_; }

 private:
  std::atomic<bool> on_{false};
};

class CKVPacketOperator;

// What an operator and the receivers of its exchanges share. `generation` names the exchange whose
// notifications may still change the operator; an exchange followed by another, or of a closed operator, has an
// older one.
struct COperatorState {
  enum STATE { STATE_CLOSED, STATE_REPLY_QUEUED, STATE_LAST_REPLY_QUEUED, STATE_IN_OPERATION, STATE_OPENED };

  std::mutex lock;
  std::condition_variable event;
  STATE state = STATE_CLOSED;
  std::uint64_t generation = 0;
};

// One exchange's receiving end: a queue of entries for RecvPacket, or the caller's callback.
class CReplyReceiver {
 public:
  struct Entry {
    const IKVPacket* reply;
    KVERR error;
  };

  CReplyReceiver(std::shared_ptr<COperatorState> state, bool unicast, std::uint64_t generation);
  ~CReplyReceiver();

  void SetCallback(KV_REPLY_CALLBACK callback, void* user);
  // Accepts or refuses one notification; takes ownership of the reply either way.
  KVERR OnRecvReply(const std::string& source, const IKVPacket* reply, KVERR error);

  // Under the state lock.
  bool IsEmpty() const { return queue_.empty(); }
  Entry Pop();
  void Clear();
  std::uint64_t Generation() const { return generation_; }
  // From now on only the final cancellation of each worker is taken.
  void MarkCancelled() { cancelled_ = true; }
  bool IsCancelled() const { return cancelled_; }

 private:
  const std::shared_ptr<COperatorState> state_;
  const bool unicast_;
  const std::uint64_t generation_;
  KV_REPLY_CALLBACK callback_ = nullptr;
  void* user_ = nullptr;
  bool cancelled_ = false;
  std::deque<Entry> queue_;
};

using ReceiverPtr = std::shared_ptr<CReplyReceiver>;

// Delivers notifications one at a time, in the order they were queued, on one pool thread at a time.
class CCallbackWorker {
 public:
  static CCallbackWorker& Get();
  KVERR PutRequest(ReceiverPtr receiver, std::string source, const IKVPacket* reply, KVERR error);
  KVERR CancelRequests(const CReplyReceiver* receiver);
  KVERR Stop();

 private:
  struct Request {
    ReceiverPtr receiver;
    std::string source;
    const IKVPacket* reply;
    KVERR error;
  };
  void Run();

  std::mutex lock_;
  std::deque<Request> requests_;
  bool running_ = false;
};

// Counts the library's threads at work, so that Terminate can wait for every one of them.
class CWorkerCount {
 public:
  static CWorkerCount& Get();
  void Enter();
  void Leave();
  bool WaitIdle(std::chrono::milliseconds limit);

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  int active_ = 0;
};

// Runs a job on the shared pool, or on a thread of its own when the pool has none free.
void StartWorker(std::function<void()> job);

// Starts the worker that sends the exchange's requests on one port and reports what comes back.
void StartRequestWorker(PortPtr port, std::vector<std::shared_ptr<const IKVPacket>> requests, std::int32_t sendLimit,
                        std::int32_t interval, ReceiverPtr receiver, std::shared_ptr<CSignal> signal);

class CKVPacketOperator final : public IKVPacketOperator {
 public:
  CKVPacketOperator();
  ~CKVPacketOperator() override;

  KVERR Open(const std::string& address, bool unicast);
  KVERR Close();

  KVERR SendPacket(const IKVPacket& packet) override;
  KVERR RecvPacket(const IKVPacket*& reply, std::int32_t timeout) override;
  KVERR SendRecvPacketAsync(const IKVPacket& packet, KV_REPLY_CALLBACK callback, std::int32_t interval,
                            void* user) override;
  KVERR Cancel() override;

  // Cancels the running exchange of every operator that exists; for the library's end.
  static void CancelAll();

 private:
  void CancelLocked();

  const std::shared_ptr<COperatorState> state_ = std::make_shared<COperatorState>();
  PortList ports_;
  ReceiverPtr receiver_;
  bool unicast_ = true;
  std::shared_ptr<CSignal> signal_;
};

}  // namespace kvg
