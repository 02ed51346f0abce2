// Requests and their replies: sending, waiting for the end of the exchange, and handing the reply to the client,
// either on the calling thread or on a receive thread that calls the client back.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

#include "net/base/api/exception.h"
#include "net/base/api/thread.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/send/request_rules.h"
#include "net/streamkit/stream/stream_api.h"
#include "platform/core/api/clock.h"

namespace {

// The receive functions look at the exchange this often; they wait on no event.
constexpr std::int32_t kPollMs = 20;
constexpr auto kThreadsEnd = std::chrono::seconds(10);

using Generation = net::ExchangeState::Generation;

// One polling step, in real time; it ends early when the exchange does.
std::chrono::nanoseconds Poll() { return platform::RealDuration(std::chrono::milliseconds(kPollMs)); }

thread_local bool onReceiveThread = false;
// The count of running receives of the stream whose receive this thread runs: it names that stream.
thread_local const std::atomic<int>* receiveOf = nullptr;

// What a callback receive works on. The thread owns it and shares the exchange state with the handle, so it never
// reads the handle, which may go while it waits.
struct ReceiveJob {
  std::intptr_t vh = 0;
  std::shared_ptr<net::ExchangeState> state;
  std::int64_t waitMs = 0;
  RecvCallback callback = nullptr;
  char** target = nullptr;  // The client's pointer variable.
  std::int32_t size = 0;    // Of the client's buffer; 0 hands over the handle's own.
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<int>> live;  // The stream's count of running receives.
};

// A receive thread whose end request reaches its job, which may outlive this object.
class ReceiveThread final : public COVDetachableThread {
 public:
  explicit ReceiveThread(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
  void SetRequestEnd(bool request) override {
    if (request) *stop_ = true;
    COVThread::SetRequestEnd(request);
  }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
};

// Hands the finished exchange's reply over: the handle's own buffer for a size of 0, else a copy into the client's
// buffer, never past its size. 0, or -13 without a reply or when the client's buffer is too small.
int HandOver(net::ExchangeState& state, Generation generation, const net::RecvState& seen, char** target,
             std::int32_t size, char*& data) {
  char* reply = state.GetRecvBufferPtr();
  if (seen.size < 1 || !reply) return net::kBufferTooSmall;
  if (size == 0) {
    data = reply;
    return net::kStreamSuccess;
  }
  if (size < seen.size || !target || !*target) return net::kBufferTooSmall;
  // A newer exchange may have begun since the end was seen: its reply is not this receive's.
  if (state.CopyRecvBuffer(generation, *target, size) < 0) return net::kCancelled;
  data = *target;
  return net::kStreamSuccess;
}

void RecvThread2(void* argument) {
  const std::unique_ptr<ReceiveJob> job(static_cast<ReceiveJob*>(argument));
  onReceiveThread = true;
  receiveOf = job->live.get();
  Generation generation = 0;
  job->state->GetRecvState(generation);
  const platform::Deadline deadline{std::chrono::milliseconds(job->waitMs)};
  // A receive that was cut off hands over nothing, and touches the client's variable no more.
  char* data = nullptr;
  int result = net::kStreamSuccess;
  for (;;) {
    // Ended by a newer send or receive, or by the handle's end: the client hears that this receive was cut off.
    if (*job->stop) {
      result = net::kCancelled;
      break;
    }
    if (deadline.Passed()) {
      result = net::kRecvTimeout;
      break;
    }
    Generation current = 0;
    const net::RecvState seen = job->state->GetRecvState(current);
    if (current != generation) {
      result = net::kCancelled;
      break;
    }
    if (seen.done) {
      result = seen.status != 0 ? seen.status : HandOver(*job->state, generation, seen, job->target, job->size, data);
      if (result != net::kStreamSuccess && job->target) data = *job->target;
      break;
    }
    job->state->WaitForChange(generation, Poll());
  }
  job->state->ResetRecvInfo(generation);
  if (job->callback) job->callback(job->vh, data, result);
  receiveOf = nullptr;
  --*job->live;
}

}  // namespace

bool COVStreamAPI::InReceiveCallback() const { return receiveOf && receiveOf == receives_.get(); }

void COVStreamAPI::WaitReceiveThreads() const {
  if (onReceiveThread) return;  // A callback that ends the stream must not wait for itself.
  const platform::Deadline deadline(kThreadsEnd);
  while (*receives_ > 0 && !deadline.Passed()) COVThread::Sleep(1);
}

int COVStreamAPI::SendStream(std::intptr_t vh, const char* document) {
  if (!initialized_) return net::kNotInitialized;
  if (!document) return net::kInvalidArgument;
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  // A callback receive still waiting for the previous request ends first.
  handle->SetUserRecvThread(vh, nullptr, nullptr, nullptr, 0);
  return handle->Write(vh, document);
}

int COVStreamAPI::SendRecvStream(std::intptr_t vh, const char* document, char** buffer, RecvCallback callback) {
  if (!initialized_) return net::kNotInitialized;
  if (!document || !buffer) return net::kInvalidArgument;
  const int sent = SendStream(vh, document);
  return sent == net::kStreamSuccess ? RecvStream(vh, buffer, 0, callback) : sent;
}

int COVStreamAPI::RecvStream(std::intptr_t vh, char** buffer, std::uint32_t size, RecvCallback callback) {
  if (!initialized_) return net::kNotInitialized;
  if (!buffer) return net::kInvalidArgument;
  const auto handle = Handle(vh);
  const auto record = handle ? handle->ShareVirtualHandleSetting(vh) : nullptr;
  if (!record) return net::kNoSuchHandle;
  const COVVirtualHandleSettingData settings = handle->CopySettingData(*record);
  const std::shared_ptr<net::ExchangeState> state = record->GetInternalData()->GetExchangeState();
  const std::int64_t wait = net::ReceiveWait(settings.GetRetry(), settings.GetRetryInterval(), settings.GetTimeOut());
  const auto userSize = static_cast<std::int32_t>(std::min<std::uint32_t>(size, INT32_MAX));

  if (callback) {
    auto job = std::make_unique<ReceiveJob>();
    job->vh = vh;
    job->state = state;
    job->waitMs = wait;
    job->callback = callback;
    job->target = buffer;
    job->size = userSize;
    job->stop = std::make_shared<std::atomic<bool>>(false);
    job->live = receives_;
    // Registered and started in one step: a receive begun meanwhile on another thread ends this one, never a
    // thread that has not yet started.
    const auto start = [&](COVThread& thread) {
      ++*receives_;
      try {
        thread.Start(RecvThread2, job.get());
      } catch (...) {
        --*receives_;
        throw;
      }
      job.release();  // The thread owns it once it runs.
    };
    try {
      if (!handle->SetUserRecvThread(vh, new ReceiveThread(job->stop), callback, buffer, userSize, start))
        return net::kNoSuchHandle;
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      return net::kInitFailure;
    } catch (...) {
      return net::kInitFailure;
    }
    return net::kStreamSuccess;
  }

  // A callback receive that still waits gives way to this one.
  handle->SetUserRecvThread(vh, nullptr, nullptr, nullptr, 0);
  Generation generation = 0;
  state->GetRecvState(generation);
  const platform::Deadline deadline{std::chrono::milliseconds(wait)};
  net::RecvState seen;
  int result = net::kStreamSuccess;
  for (;;) {
    Generation current = 0;
    seen = state->GetRecvState(current);
    if (current != generation) return net::kCancelled;
    if (seen.done) break;
    if (deadline.Passed()) {
      result = net::kRecvTimeout;
      break;
    }
    state->WaitForChange(generation, Poll());
  }
  if (result != net::kRecvTimeout) result = seen.status;
  if (seen.size > 0) {
    char* reply = state->GetRecvBufferPtr();
    if (userSize == 0) {
      *buffer = reply;
    } else if (userSize < seen.size) {
      return net::kBufferTooSmall;  // The reply stays for a call with a larger buffer.
    } else if (!*buffer) {
      return net::kInvalidArgument;
    } else if (reply && state->CopyRecvBuffer(generation, *buffer, userSize) < 0) {
      return net::kCancelled;  // A newer exchange began since the end was seen.
    }
  }
  state->ResetRecvInfo(generation);
  return result;
}

int COVStreamAPI::GetRecvStatus(std::intptr_t vh) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  const auto record = handle ? handle->ShareVirtualHandleSetting(vh) : nullptr;
  return record ? record->GetInternalData()->GetReturnCode() : net::kNoSuchHandle;
}

int COVStreamAPI::GetRecvDataSize(std::intptr_t vh) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  const auto record = handle ? handle->ShareVirtualHandleSetting(vh) : nullptr;
  return record ? record->GetInternalData()->GetRecvBufferSize() : net::kNoSuchHandle;
}
