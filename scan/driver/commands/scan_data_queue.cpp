#include "scan/driver/commands/scan_data_queue.h"

#include <new>

namespace PMDD {
namespace {

constexpr std::size_t kReadAheadBytes = 16 << 20;
constexpr std::chrono::seconds kLongestHold(2);

// Waking a thread costs more than copying a block, so each side is woken only for this much work or room.
constexpr std::size_t kBatchBytes = 2 << 20;

}  // namespace

SScanData AllocScanDataMem(std::size_t size) {
  return {.pData = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]), .ulSize = size};
}

void ScanDataQueue::SetOnScan(bool onScan) {
  const std::lock_guard lock(mutex_);
  onScan_ = onScan;
  limited_ = true;
  spares_.clear();
  changed_.notify_all();
}

bool ScanDataQueue::IsOnScan() const {
  const std::lock_guard lock(mutex_);
  return onScan_;
}

void ScanDataQueue::AddScanData(SScanData node) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, platform::RealDuration(kLongestHold), [&] { return !limited_ || bytes_ < kReadAheadBytes; });
  bytes_ += node.ulSize;
  nodes_.push_back(std::move(node));
  if (bytes_ >= kBatchBytes) changed_.notify_all();
}

void ScanDataQueue::LiftLimit() {
  const std::lock_guard lock(mutex_);
  limited_ = false;
  changed_.notify_all();
}

SScanData ScanDataQueue::RemoveScanData() {
  const std::lock_guard lock(mutex_);
  if (nodes_.empty()) return {};
  SScanData node = std::move(nodes_.front());
  nodes_.pop_front();
  bytes_ -= node.ulSize;
  if (bytes_ + kBatchBytes <= kReadAheadBytes) changed_.notify_all();
  return node;
}

void ScanDataQueue::RemoveAllScanData() {
  const std::lock_guard lock(mutex_);
  nodes_.clear();
  bytes_ = 0;
  changed_.notify_all();
}

SScanData ScanDataQueue::NewNode(std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (!spares_.empty() && spares_.back().ulSize != size) spares_.clear();
  if (spares_.empty()) return AllocScanDataMem(size);
  SScanData node = std::move(spares_.back());
  spares_.pop_back();
  node.ulUsed = 0;
  return node;
}

void ScanDataQueue::Recycle(SScanData node) {
  const std::lock_guard lock(mutex_);
  if (node && onScan_) spares_.push_back(std::move(node));
}

bool ScanDataQueue::HasData() const {
  const std::lock_guard lock(mutex_);
  return !nodes_.empty();
}

bool ScanDataQueue::IsExhausted() const {
  const std::lock_guard lock(mutex_);
  return nodes_.empty() && !onScan_;
}

void ScanDataQueue::WaitForData(platform::Duration timeout) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, platform::RealDuration(timeout), [&] { return !nodes_.empty() || !onScan_; });
}

}  // namespace PMDD
