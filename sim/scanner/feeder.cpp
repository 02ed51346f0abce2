/*
 * Moves pages from the stack to the sensor and on to a scan, keeping the two sides of a duplex
 * sheet together.
 */
#include "sim/scanner/feeder.h"

#include <utility>

namespace sim {

void Feeder::Feed() {
  unfinished_ = false;
  if (waiting_ || stack_.empty()) return;
  waiting_ = std::move(stack_.front());
  stack_.pop_front();
}

Page Feeder::Scan(bool duplex) {
  const Page page = *std::exchange(waiting_, std::nullopt);
  backIsNext_ = duplex && !backIsNext_;
  unfinished_ = true;
  // A front with no page behind it gets an empty back, so an odd stack still ends in a whole
  // sheet.
  if (backIsNext_ && stack_.empty()) stack_.emplace_back();
  return page;
}

void Feeder::FinishPage() {
  if (!std::exchange(unfinished_, false)) EjectSheet();
}

void Feeder::EjectSheet() {
  if (std::exchange(backIsNext_, false)) Feed();
  waiting_.reset();
  unfinished_ = false;
}

void Feeder::RemoveAll() { *this = {}; }

const Page* Feeder::Next() const { return waiting_ ? &*waiting_ : stack_.empty() ? nullptr : &stack_.front(); }

}  // namespace sim
