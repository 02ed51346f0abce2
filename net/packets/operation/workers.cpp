// The send-receive worker of one port and the callback worker that hands its results over.

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include <chrono>
#include <new>
#include <thread>

#include "net/packets/log/kv_log.h"
#include "net/packets/model/packet_creator.h"
#include "net/packets/operation/operator.h"

namespace kvg {
namespace {

using Clock = std::chrono::steady_clock;

class Job final : public Poco::Runnable {
 public:
  explicit Job(std::function<void()> work) : work_(std::move(work)) {}
  void run() override {
    std::unique_ptr<Job> self(this);
    try {
      work_();
    } catch (...) {
      // Each job reports its own failures; whatever is left must still let Terminate count this one out.
    }
    CWorkerCount::Get().Leave();
  }

 private:
  std::function<void()> work_;
};

}  // namespace

CWorkerCount& CWorkerCount::Get() {
  static CWorkerCount count;
  return count;
}

void CWorkerCount::Enter() {
  const std::lock_guard lock(lock_);
  ++active_;
}

void CWorkerCount::Leave() {
  const std::lock_guard lock(lock_);
  if (--active_ == 0) idle_.notify_all();
}

bool CWorkerCount::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  return idle_.wait_for(lock, limit, [&] { return active_ == 0; });
}

void StartWorker(std::function<void()> job) {
  CWorkerCount::Get().Enter();
  auto* runnable = new Job(std::move(job));
  try {
    Poco::ThreadPool::defaultPool().start(*runnable);
  } catch (const Poco::Exception&) {
    // No pool thread is free: the work still gets done, and is still counted.
    std::thread([runnable] { runnable->run(); }).detach();
  }
}

CCallbackWorker& CCallbackWorker::Get() {
  static CCallbackWorker worker;
  return worker;
}

KVERR CCallbackWorker::PutRequest(ReceiverPtr receiver, std::string source, const IKVPacket* reply, KVERR error) {
  const std::lock_guard lock(lock_);
  requests_.push_back({std::move(receiver), std::move(source), reply, error});
  if (!running_) {
    running_ = true;
    StartWorker([this] { Run(); });
  }
  return KVERR_SUCCESS;
}

// Requests are taken out under the lock and executed outside it, so that an operator may drop its requests
// while one is delivered; only one runner exists at a time, which keeps them in order.
void CCallbackWorker::Run() {
  for (;;) {
    Request request;
    {
      const std::lock_guard lock(lock_);
      if (requests_.empty()) {
        running_ = false;
        return;
      }
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    try {
      request.receiver->OnRecvReply(request.source, request.reply, request.error);
    } catch (...) {
      // A callback that throws loses its own notification, not those of everyone after it.
    }
  }
}

KVERR CCallbackWorker::CancelRequests(const CReplyReceiver* receiver) {
  const std::lock_guard lock(lock_);
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (it->receiver.get() == receiver) {
      delete it->reply;
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  return KVERR_SUCCESS;
}

KVERR CCallbackWorker::Stop() {
  const std::lock_guard lock(lock_);
  for (const Request& request : requests_) delete request.reply;
  requests_.clear();
  return KVERR_SUCCESS;
}

namespace {

using RequestList = std::vector<std::shared_ptr<const IKVPacket>>;

enum Step { STEP_DONE = 0, STEP_NOTIFY_ERROR = 1, STEP_NOTIFY_REPLY = 2, STEP_RECEIVE = 3, STEP_SEND = 4 };

class CSendRecvRequestWorker {
 public:
  CSendRecvRequestWorker(PortPtr port, RequestList requests, std::int32_t sendLimit, std::int32_t interval,
                         ReceiverPtr receiver, std::shared_ptr<CSignal> signal)
      : port_(std::move(port)),
        requests_(std::move(requests)),
        sendLimit_(sendLimit),
        interval_(interval),
        receiver_(std::move(receiver)),
        signal_(std::move(signal)) {
    port_->IsUnicast(unicast_);
  }

  void Run() {
    try {
      Exchange();
    } catch (const std::bad_alloc&) {
      Fail(KVERR_NO_MEMORY);
    } catch (...) {
      Fail(KVERR_ERROR);
    }
  }

 private:
  // Whatever went wrong outside the steps' own codes still ends the exchange with one error notification.
  void Fail(KVERR code) noexcept {
    try {
      reply_.reset();
      CCallbackWorker::Get().PutRequest(receiver_, source_, nullptr, code);
      signal_->On();
    } catch (...) {
    }
  }

  void Exchange() {
    Step step = STEP_SEND;
    while (!signal_->Get()) {
      KVERR result = KVERR_SUCCESS;
      switch (step) {
        case STEP_SEND:
          result = Send();
          if (result == KVERR_SUCCESS) {
            ++sends_;
            lastSend_ = Clock::now();
            step = STEP_RECEIVE;
          }
          break;
        case STEP_RECEIVE: result = Receive(step); break;
        case STEP_NOTIFY_REPLY:
          CCallbackWorker::Get().PutRequest(receiver_, source_, reply_.release(), KVERR_SUCCESS);
          step = unicast_ ? STEP_DONE : STEP_RECEIVE;
          break;
        case STEP_NOTIFY_ERROR:
          CCallbackWorker::Get().PutRequest(receiver_, source_, nullptr, lastResult_);
          step = STEP_DONE;
          break;
        default: result = KVERR_OPERATION_ERROR; break;
      }
      if (result != KVERR_SUCCESS && step != STEP_NOTIFY_ERROR) {
        lastResult_ = result;
        step = STEP_NOTIFY_ERROR;
      }
      if (step == STEP_DONE) signal_->On();
    }
    if (port_->IsStop()) CCallbackWorker::Get().PutRequest(receiver_, "", nullptr, KVERR_OPERATION_CANCELLED);
  }

  KVERR Send() {
    for (const auto& request : requests_) {
      std::string bytes;
      if (const KVERR code = request->ToBinary(bytes, KV_PRIVACY_MODE_NONE, nullptr); code != KVERR_SUCCESS) {
        return code;
      }
      for (std::size_t done = 0; done < bytes.size();) {
        std::uint32_t sent = 0;
        if (const KVERR code = port_->Send(bytes.substr(done), sent); code != KVERR_SUCCESS) return code;
        if (sent == 0) return KVERR_OPERATION_BUSY;
        done += sent;
      }
    }
    return KVERR_SUCCESS;
  }

  std::int64_t SinceLastSend() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastSend_).count();
  }

  KVERR Receive(Step& step) {
    // A request waits its time-out from the last send, however many unpaired datagrams arrive meanwhile.
    if (interval_ < 0) {
      const std::int64_t left = port_->InitialTimeout() - SinceLastSend();
      port_->SetTimeout(static_cast<std::int32_t>(std::max<std::int64_t>(left, 0)));
    }
    KVERR result = RecvPacket();
    if (reply_) {
      step = STEP_NOTIFY_REPLY;
    } else if (sends_ <= sendLimit_) {
      bool resend = false;
      if (result == KVERR_TIMEOUT) {
        result = KVERR_SUCCESS;
        if (port_->GetPortCapability(KV_PORT_CAPABILITY_RESEND, resend) == KVERR_SUCCESS && resend) {
          step = STEP_SEND;
        }
      }
    } else if (interval_ >= 0 && result == KVERR_TIMEOUT) {
      result = KVERR_SUCCESS;
    }
    if (interval_ > 0 && result != KVERR_TIMEOUT) {
      const std::int64_t elapsed = SinceLastSend();
      if (step == STEP_SEND) {
        port_->SetTimeout(interval_);
      } else if (elapsed < interval_) {
        port_->SetTimeout(static_cast<std::int32_t>(interval_ - elapsed));
      } else {
        port_->SetTimeout(sends_ <= sendLimit_ ? 1 : interval_);
      }
    }
    return result;
  }

  // One datagram, decoded and paired. On a broadcast or multicast port a datagram that no codec reads, or one
  // that answers something else, is dropped: anyone on the network may send it, and it must not end a
  // discovery.
  KVERR RecvPacket() {
    std::string bytes, source;
    if (const KVERR code = port_->Receive(bytes, &source); code != KVERR_SUCCESS) return code;
    IKVPacket* decoded = nullptr;
    if (const KVERR code = CKVPacketCreator::Get().CreateFromBinary(bytes, decoded, KV_PRIVACY_MODE_NONE, nullptr);
        code != KVERR_SUCCESS) {
      return unicast_ ? code : KVERR_SUCCESS;
    }
    std::unique_ptr<const IKVPacket> packet(decoded);
    KVERR result = KVERR_SUCCESS;
    for (const auto& request : requests_) {
      bool paired = false;
      result = request->IsPaired(*packet, paired);
      if (result == KVERR_SUCCESS && paired) {
        reply_ = std::move(packet);
        source_ = source;
        return KVERR_SUCCESS;
      }
    }
    return unicast_ ? result : KVERR_SUCCESS;
  }

  const PortPtr port_;
  const RequestList requests_;
  const std::int32_t sendLimit_;
  const std::int32_t interval_;
  const ReceiverPtr receiver_;
  const std::shared_ptr<CSignal> signal_;
  bool unicast_ = false;
  std::int32_t sends_ = 0;
  Clock::time_point lastSend_ = Clock::now();
  KVERR lastResult_ = KVERR_SUCCESS;
  std::unique_ptr<const IKVPacket> reply_;
  std::string source_;
};

}  // namespace

void StartRequestWorker(PortPtr port, RequestList requests, std::int32_t sendLimit, std::int32_t interval,
                        ReceiverPtr receiver, std::shared_ptr<CSignal> signal) {
  auto worker = std::make_shared<CSendRecvRequestWorker>(std::move(port), std::move(requests), sendLimit, interval,
                                                         std::move(receiver), std::move(signal));
  StartWorker([worker] { worker->Run(); });
}

}  // namespace kvg
