#include "net/streamkit/stream/exchange_state.h"

#include <cstring>

namespace net {

ExchangeState::Generation ExchangeState::BeginExchange() {
  const std::scoped_lock lock(mutex_);
  state_ = {};
  changed_.notify_all();
  return ++generation_;
}

bool ExchangeState::FinishExchange(Generation generation, std::int32_t status, std::int32_t returnCode,
                                   const std::string* reply) {
  std::unique_ptr<char[]> text;
  if (reply) {
    text = std::make_unique<char[]>(reply->size() + 1);
    std::memcpy(text.get(), reply->c_str(), reply->size() + 1);
  }
  const std::scoped_lock lock(mutex_);
  if (generation != generation_ || state_.done) return false;
  if (text) {
    reply_ = std::move(text);
    state_.size = static_cast<std::int32_t>(reply->size());
  }
  state_.status = status;
  state_.returnCode = returnCode;
  state_.done = true;
  changed_.notify_all();
  return true;
}

void ExchangeState::ResetRecvInfo() {
  const std::scoped_lock lock(mutex_);
  state_ = {};
  ++generation_;
  changed_.notify_all();
}

void ExchangeState::ResetRecvInfo(Generation generation) {
  const std::scoped_lock lock(mutex_);
  if (generation != generation_) return;
  state_ = {};
  ++generation_;
  changed_.notify_all();
}

void ExchangeState::WaitForChange(Generation generation, std::chrono::nanoseconds limit) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return state_.done || generation != generation_; });
}

RecvState ExchangeState::GetRecvState(Generation& generation) const {
  const std::scoped_lock lock(mutex_);
  generation = generation_;
  return state_;
}

RecvState ExchangeState::GetRecvState() const {
  const std::scoped_lock lock(mutex_);
  return state_;
}

const char* ExchangeState::GetRecvBuffer() const {
  const std::scoped_lock lock(mutex_);
  return reply_.get();
}

char* ExchangeState::GetRecvBufferPtr() {
  const std::scoped_lock lock(mutex_);
  return reply_.get();
}

std::int32_t ExchangeState::CopyRecvBuffer(Generation generation, char* out, std::int32_t capacity) const {
  const std::scoped_lock lock(mutex_);
  if (generation != generation_ || !state_.done || !reply_ || !out || state_.size > capacity) return -1;
  std::memcpy(out, reply_.get(), static_cast<std::size_t>(state_.size));
  if (capacity > state_.size) out[state_.size] = '\0';
  return state_.size;
}

bool ExchangeState::ReleaseRecvBuffer(const char* buffer) {
  const std::scoped_lock lock(mutex_);
  if (!buffer || buffer != reply_.get()) return false;
  reply_.reset();
  return true;
}

}  // namespace net
