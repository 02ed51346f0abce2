#include "net/packets/operation/operator.h"

#include <set>

#include "net/packets/log/kv_log.h"
#include "net/packets/model/packet_creator.h"

namespace kvg {
namespace {

using State = COperatorState;

// Every operator that exists, so that the library's end can cancel what still runs.
std::mutex g_operatorsLock;
std::set<CKVPacketOperator*> g_operators;

}  // namespace

CKVOperatorConfig& CKVOperatorConfig::Get() {
  static CKVOperatorConfig config;
  return config;
}

KVERR CKVOperatorConfig::Initialize(const std::string& definitions) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Initialize", result);
  const std::lock_guard lock(lock_);
  if (initialised_) return result = KVERR_INITIALIZED;
  if (!definitions.empty()) {
    if (const KVERR code = CKVPacketCreator::Get().Load(definitions); code != KVERR_SUCCESS) return result = code;
  }
  if (const KVERR code = CKVPortCreator::Get().Initialize(); code != KVERR_SUCCESS) return result = code;
  retry_ = 0;
  discoverRetry_ = 2;
  initialised_ = true;
  return result = KVERR_SUCCESS;
}

KVERR CKVOperatorConfig::Terminate() {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Terminate", result, true);
  const std::lock_guard lock(lock_);
  if (!initialised_) return result = KVERR_UNINITIALIZED;
  CCallbackWorker::Get().Stop();
  CKVPacketCreator::Get().Unload();
  CKVPortCreator::Get().Terminate();
  initialised_ = false;
  return result = KVERR_SUCCESS;
}

KVERR CKVOperatorConfig::IsInitialized(bool& initialised) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("IsInitialized", result);
  const std::lock_guard lock(lock_);
  initialised = initialised_;
  return result = KVERR_SUCCESS;
}

KVERR CKVOperatorConfig::GetOption(const std::string& name, std::int32_t& value) const {
  if (name == OPERATION_RETRY) return value = retry_, KVERR_SUCCESS;
  if (name == OPERATION_DISOVER_RETRY) return value = discoverRetry_, KVERR_SUCCESS;
  if (name == OPERATION_DISOVER_RETRY_INTERVAL) {
    return value = static_cast<std::int32_t>(discoverIntervalUs_ / 1000), KVERR_SUCCESS;
  }
  return CKVPortCreator::Get().GetOption(name, value);
}

KVERR CKVOperatorConfig::SetOption(const std::string& name, std::int32_t value) {
  if (name == OPERATION_RETRY || name == OPERATION_DISOVER_RETRY) {
    if (static_cast<std::uint32_t>(value) > 255) return KVERR_INVALID_PARAM;
    (name == OPERATION_RETRY ? retry_ : discoverRetry_) = value;
    return KVERR_SUCCESS;
  }
  if (name == OPERATION_DISOVER_RETRY_INTERVAL) {
    discoverIntervalUs_ = std::int64_t{value} * 1000;
    return KVERR_SUCCESS;
  }
  return CKVPortCreator::Get().SetOption(name, value);
}

CReplyReceiver::CReplyReceiver(std::shared_ptr<COperatorState> state, bool unicast, std::uint64_t generation)
    : state_(std::move(state)), unicast_(unicast), generation_(generation) {}

CReplyReceiver::~CReplyReceiver() { Clear(); }

void CReplyReceiver::SetCallback(KV_REPLY_CALLBACK callback, void* user) {
  callback_ = callback;
  user_ = user;
}

KVERR CReplyReceiver::OnRecvReply(const std::string& source, const IKVPacket* reply, KVERR error) {
  std::unique_ptr<const IKVPacket> owned(reply);
  const std::lock_guard lock(state_->lock);
  // An exchange followed by another, or whose operator was closed, changes nothing of the operator any more;
  // its callback only hears the final cancellation.
  if (generation_ != state_->generation) {
    if (error == KVERR_OPERATION_CANCELLED && callback_) callback_(source, nullptr, error, user_);
    return KVERR_OPERATION_IN_OPERATION;
  }
  // A cancelled exchange still reports the end of each of its workers, whatever the operator's state, but nothing
  // that a worker found before it saw the cancel.
  if (error != KVERR_OPERATION_CANCELLED &&
      (cancelled_ || (state_->state != State::STATE_IN_OPERATION && state_->state != State::STATE_REPLY_QUEUED))) {
    return state_->state == State::STATE_CLOSED ? KVERR_OPERATION_UNOPENED : KVERR_OPERATION_IN_OPERATION;
  }
  if (!callback_) {
    queue_.push_back({owned.release(), error});
    state_->state = unicast_ ? State::STATE_LAST_REPLY_QUEUED : State::STATE_REPLY_QUEUED;
    state_->event.notify_all();
    return KVERR_SUCCESS;
  }
  // A direct exchange is over with its one notification, whatever the callback then does.
  const KV_REPLY_CALLBACK callback = callback_;
  if (unicast_) {
    callback_ = nullptr;
    state_->state = State::STATE_OPENED;
  }
  callback(source, owned.release(), error, user_);
  return KVERR_SUCCESS;
}

CReplyReceiver::Entry CReplyReceiver::Pop() {
  const Entry entry = queue_.front();
  queue_.pop_front();
  return entry;
}

void CReplyReceiver::Clear() {
  for (const Entry& entry : queue_) delete entry.reply;
  queue_.clear();
}

CKVPacketOperator::CKVPacketOperator() {
  const std::lock_guard lock(g_operatorsLock);
  g_operators.insert(this);
}

CKVPacketOperator::~CKVPacketOperator() {
  {
    const std::lock_guard lock(g_operatorsLock);
    g_operators.erase(this);
  }
  try {
    Close();
  } catch (...) {
  }
}

void CKVPacketOperator::CancelAll() {
  const std::lock_guard lock(g_operatorsLock);
  for (CKVPacketOperator* op : g_operators) op->Cancel();
}

KVERR CKVPacketOperator::Open(const std::string& address, bool unicast) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Open", result);
  const std::lock_guard lock(state_->lock);
  if (state_->state != State::STATE_CLOSED) return result = KVERR_OPERATION_OPENED;
  const std::size_t first = address.find(':');
  if (first == std::string::npos || address.rfind(':') == first) return result = KVERR_INVALID_PARAM;
  ports_.clear();
  if (const KVERR code = CKVPortCreator::Get().Create(address, ports_, unicast); code != KVERR_SUCCESS) {
    return result = code;
  }
  if (ports_.empty()) return result = KVERR_INVALID_PARAM;
  ports_.front()->IsUnicast(unicast_);
  state_->state = State::STATE_OPENED;
  return result = KVERR_SUCCESS;
}

KVERR CKVPacketOperator::SendPacket(const IKVPacket& packet) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("SendPacket", result);
  return result = SendRecvPacketAsync(packet, nullptr, -1, nullptr);
}

KVERR CKVPacketOperator::SendRecvPacketAsync(const IKVPacket& packet, KV_REPLY_CALLBACK callback, std::int32_t interval,
                                             void* user) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("SendRecvPacketAsync", result);
  const std::lock_guard lock(state_->lock);
  if (state_->state == State::STATE_CLOSED) return result = KVERR_OPERATION_UNOPENED;
  if (state_->state != State::STATE_OPENED) return result = KVERR_OPERATION_IN_OPERATION;
  if (receiver_) CCallbackWorker::Get().CancelRequests(receiver_.get());

  std::int32_t limit = 0;
  CKVOperatorConfig::Get().GetOption(interval < 0 ? OPERATION_RETRY : OPERATION_DISOVER_RETRY, limit);
  if (interval == 0 && limit > 0) return result = KVERR_INVALID_PARAM;
  IKVPacket* copy = nullptr;
  if (const KVERR code = CKVPacketCreator::Get().Create(packet, copy); code != KVERR_SUCCESS) return result = code;
  const std::vector<std::shared_ptr<const IKVPacket>> requests{std::shared_ptr<const IKVPacket>(copy)};

  // A new exchange: whatever an older one still delivers is no longer this operator's business.
  const std::uint64_t generation = ++state_->generation;
  signal_ = std::make_shared<CSignal>();
  receiver_ = std::make_shared<CReplyReceiver>(state_, unicast_, generation);
  if (callback) receiver_->SetCallback(callback, user);
  for (const PortPtr& port : ports_) {
    if (interval >= 0) port->SetTimeout(interval);
    StartRequestWorker(port, requests, limit, interval, receiver_, signal_);
  }
  state_->state = State::STATE_IN_OPERATION;
  return result = KVERR_SUCCESS;
}

KVERR CKVPacketOperator::RecvPacket(const IKVPacket*& reply, std::int32_t timeout) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("RecvPacket", result);
  std::unique_lock lock(state_->lock);
  if (state_->state == State::STATE_CLOSED) return result = KVERR_OPERATION_UNOPENED;
  if (state_->state == State::STATE_OPENED) return result = KVERR_OPERATION_NO_OPERATION;
  if (state_->state == State::STATE_IN_OPERATION) {
    const std::uint64_t generation = state_->generation;
    const ReceiverPtr receiver = receiver_;
    const auto ready = [&] {
      return !receiver->IsEmpty() || receiver->IsCancelled() || state_->generation != generation;
    };
    if (timeout == -1) {
      state_->event.wait(lock, ready);
    } else if (!state_->event.wait_for(lock, std::chrono::milliseconds(std::max(timeout, 0)), ready)) {
      return result = KVERR_TIMEOUT;
    }
    if (state_->generation != generation || receiver->IsEmpty()) return result = KVERR_OPERATION_CANCELLED;
  }
  // Each entry carries its own result: a reply with success, a null entry with the failure it reports.
  const CReplyReceiver::Entry entry = receiver_->Pop();
  reply = entry.reply;
  if (state_->state == State::STATE_LAST_REPLY_QUEUED) {
    state_->state = State::STATE_OPENED;
  } else if (state_->state == State::STATE_REPLY_QUEUED && receiver_->IsEmpty()) {
    state_->state = State::STATE_IN_OPERATION;
  }
  return result = entry.error;
}

void CKVPacketOperator::CancelLocked() {
  signal_->On();
  for (const PortPtr& port : ports_) port->Stop();
  CCallbackWorker::Get().CancelRequests(receiver_.get());
  receiver_->Clear();
  receiver_->MarkCancelled();
  state_->event.notify_all();
}

KVERR CKVPacketOperator::Cancel() {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Cancel", result);
  const std::lock_guard lock(state_->lock);
  if (state_->state == State::STATE_CLOSED) return result = KVERR_OPERATION_UNOPENED;
  if (state_->state == State::STATE_OPENED) return result = KVERR_OPERATION_NO_OPERATION;
  CancelLocked();
  state_->state = State::STATE_OPENED;
  return result = KVERR_SUCCESS;
}

KVERR CKVPacketOperator::Close() {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("Close", result);
  const std::lock_guard lock(state_->lock);
  if (state_->state == State::STATE_CLOSED) return result = KVERR_OPERATION_UNOPENED;
  if (state_->state != State::STATE_OPENED) CancelLocked();
  ports_.clear();
  signal_.reset();
  receiver_.reset();
  ++state_->generation;
  state_->state = State::STATE_CLOSED;
  return result = KVERR_SUCCESS;
}

}  // namespace kvg
