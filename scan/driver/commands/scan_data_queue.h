#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/api/clock.h"

namespace PMDD {

// Image blocks, back to back and without their status bytes.
struct SScanData {
  std::unique_ptr<std::uint8_t[]> pData;
  std::size_t ulUsed = 0;
  std::size_t ulSize = 0;

  explicit operator bool() const { return pData != nullptr; }
};

// Without data when memory is short.
SScanData AllocScanDataMem(std::size_t size);

// Carries a page from the scan task to the thread that asks for lines.
class ScanDataQueue {
 public:
  // Set for exactly as long as more data may come.
  void SetOnScan(bool onScan);
  bool IsOnScan() const;

  // Holds the producer back while the consumer is far behind, so that memory does not grow with the page. It never
  // does so for long: a scanner that is kept waiting gives up.
  void AddScanData(SScanData node);
  // For a consumer that now waits for the producer to end. Lasts until the next scan.
  void LiftLimit();

  // The oldest node; without data when there is none.
  SScanData RemoveScanData();
  void RemoveAllScanData();

  // Emptied nodes go round until the scan ends: the allocator would hand such large blocks back to the system, and
  // faulting them in again costs more than the transfer itself.
  SScanData NewNode(std::size_t size);
  void Recycle(SScanData node);

  bool HasData() const;
  bool IsExhausted() const;  // nothing is queued and nothing will come
  // Ends early when a batch of nodes has come or the scan ends.
  void WaitForData(platform::Duration timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<SScanData> nodes_;
  std::vector<SScanData> spares_;
  std::size_t bytes_ = 0;
  bool onScan_ = false;
  bool limited_ = true;
};

}  // namespace PMDD
