#include "net/streamkit/stream/virtual_handle.h"

#include <iterator>

namespace {

thread_local std::atomic<int>* tl_receiveWaitMark = nullptr;

}  // namespace

void net::SetReceiveWaitMark(std::atomic<int>* mark) { tl_receiveWaitMark = mark; }

COVVirtualHandleInternalData::COVVirtualHandleInternalData() : exchange_(std::make_shared<net::ExchangeState>()) {}

COVVirtualHandleInternalData::~COVVirtualHandleInternalData() { SetPacketOperator(nullptr); }

void COVVirtualHandleInternalData::SetAccessList(AccessList* list) {
  const net::ScopedLock lock(Sync());
  accessList_.reset(list);
}

void COVVirtualHandleInternalData::SetRequestDataList(COVRequestDataList* list) {
  const net::ScopedLock lock(Sync());
  requestList_.reset(list);
}

ExchangeContext COVVirtualHandleInternalData::BeginExchange() { return {exchange_, exchange_->BeginExchange()}; }

// Under the lock, so that a cancel from another thread never meets a deleted operator. The exchange's callback
// touches no lock of this record, so it may run meanwhile.
void COVVirtualHandleInternalData::SetPacketOperator(kvg::IKVPacketOperator* op) {
  const net::ScopedLock lock(Sync());
  if (op == operator_) return;
  if (operator_) kvg::DeletePacketOperator(operator_);
  operator_ = op;
}

bool COVVirtualHandleInternalData::CancelOperator() {
  const net::ScopedLock lock(Sync());
  if (!operator_) return false;
  operator_->Cancel();
  return true;
}

const CAccessData* COVVirtualHandleInternalData::At(int position) const {
  if (!accessList_ || accessList_->empty()) return nullptr;
  const std::size_t index = position <= 1 ? 0 : static_cast<std::size_t>(position) - 1;
  if (index >= accessList_->size()) return nullptr;
  return (*accessList_)[index].get();
}

COVString COVVirtualHandleInternalData::GetAccessDataListValue(int field, int position) {
  const net::ScopedLock lock(Sync());
  const CAccessData* data = At(position);
  if (!data) return COVString(OV_CHARSET_UTF8);
  switch (field) {
    case 0: return data->oid;
    case 1: return data->access;
    case 2: return data->type;
    case 3: return data->rtype;
    case 4: return data->command;
    default: return COVString(OV_CHARSET_UTF8);
  }
}

COVVariant COVVirtualHandleInternalData::GetValue(int position) {
  const net::ScopedLock lock(Sync());
  const CAccessData* data = At(position);
  return data ? data->value : COVVariant();
}

std::size_t COVVirtualHandleInternalData::GetAccessCount() {
  const net::ScopedLock lock(Sync());
  return accessList_ ? accessList_->size() : 0;
}

void COVVirtualHandleInternalData::AddAccessData(std::unique_ptr<CAccessData> data) {
  const net::ScopedLock lock(Sync());
  if (data && accessList_) accessList_->push_back(std::move(data));
}

void COVVirtualHandleInternalData::clearAccessList() {
  const net::ScopedLock lock(Sync());
  if (accessList_) accessList_->clear();
}

COVVirtalHandleUserRecvData::~COVVirtalHandleUserRecvData() {
  DetachRecvThread();
  delete[] capability_;
  delete[] setting_;
}

void COVVirtalHandleUserRecvData::SetRecvThread(COVThread* thread) {
  ReplaceRecvThread(std::unique_ptr<COVThread>(thread), {}, callback_, target_ == &slot_ ? nullptr : target_,
                    userSize_);
}

void COVVirtalHandleUserRecvData::ReplaceRecvThread(std::unique_ptr<COVThread> thread,
                                                    const std::function<void(COVThread&)>& start, RecvCallback callback,
                                                    char** target, std::int32_t size) {
  std::unique_lock lock(threadMutex_);
  // Another caller may slip in a thread of its own while this one waits: that one is ended in turn.
  while (thread_ && thread_.get() != thread.get()) {
    const std::shared_ptr<COVThread> old = thread_;
    old->SetRequestEnd(true);
    lock.unlock();
    std::atomic<int>* const mark = tl_receiveWaitMark;
    if (mark) ++*mark;
    old->End();  // From the thread itself, this does not wait.
    if (mark) --*mark;
    lock.lock();
    if (thread_ == old) thread_.reset();
  }
  thread_ = std::move(thread);
  callback_ = callback;
  SetRecvBuffer(target);
  userSize_ = size;
  if (!thread_ || !start) return;
  try {
    start(*thread_);
  } catch (...) {
    thread_.reset();
    throw;
  }
}

COVThread* COVVirtalHandleUserRecvData::GetRecvThread() const {
  const std::scoped_lock lock(threadMutex_);
  return thread_.get();
}

void COVVirtalHandleUserRecvData::DetachRecvThread() {
  std::shared_ptr<COVThread> old;
  {
    const std::scoped_lock lock(threadMutex_);
    old = std::move(thread_);
  }
  if (!old) return;
  old->SetRequestEnd(true);
  if (!dynamic_cast<COVDetachableThread*>(old.get())) old->End();
}

void COVVirtalHandleUserRecvData::SetRecvBuffer(char** target) {
  if (!target) {
    slot_ = nullptr;
    target_ = &slot_;
  } else {
    target_ = target;
  }
}

void COVVirtalHandleUserRecvData::SetCapabilityDataBuffer(char** buffer) {
  char* next = buffer ? *buffer : nullptr;
  if (next != capability_) delete[] capability_;
  capability_ = next;
}

void COVVirtalHandleUserRecvData::SetSettingDataBuffer(char** buffer) {
  char* next = buffer ? *buffer : nullptr;
  if (next != setting_) delete[] setting_;
  setting_ = next;
}

void COVVirtalHandleUserRecvData::ClearSettingDataBuffer() {
  delete[] setting_;
  setting_ = nullptr;
}

void COVVirtalHandleUserRecvData::ClearCapabilityDataBuffer() {
  delete[] capability_;
  capability_ = nullptr;
}

COVVirtualHandleSetting::COVVirtualHandleSetting(COVDeviceHandle* owner, std::intptr_t virtualHandle,
                                                 const COVVirtualHandleSettingData& defaults)
    : owner_(owner),
      virtualHandle_(virtualHandle),
      settings_(defaults),
      internal_(std::make_unique<COVVirtualHandleInternalData>()),
      user_(std::make_unique<COVVirtalHandleUserRecvData>()) {}

COVVirtualHandleSetting::~COVVirtualHandleSetting() { Shutdown(); }

void COVVirtualHandleSetting::Shutdown() {
  internal_->SetPacketOperator(nullptr);
  // Not waited for: its callback may call into the stream, whose locks are held while a handle goes.
  user_->DetachRecvThread();
}

void COVVirtualHandleSetting::AddAccessData(std::unique_ptr<CAccessData> data) {
  const net::ScopedLock lock(Sync());
  internal_->AddAccessData(std::move(data));
}

int COVVirtualHandleSetting::GetAccessListNum() {
  const net::ScopedLock lock(Sync());
  return static_cast<int>(internal_->GetAccessCount());
}

COVString COVVirtualHandleSetting::Field(int field, int position) {
  const net::ScopedLock lock(Sync());
  return internal_->GetAccessDataListValue(field, position);
}

COVString COVVirtualHandleSetting::GetOIDString(int position) { return Field(0, position); }
COVString COVVirtualHandleSetting::GetAccess(int position) { return Field(1, position); }
COVString COVVirtualHandleSetting::GetType(int position) { return Field(2, position); }
COVString COVVirtualHandleSetting::GetReqType(int position) { return Field(3, position); }
COVString COVVirtualHandleSetting::GetCommand(int position) { return Field(4, position); }

COVVariant COVVirtualHandleSetting::GetValue(int position) {
  const net::ScopedLock lock(Sync());
  return internal_->GetValue(position);
}
