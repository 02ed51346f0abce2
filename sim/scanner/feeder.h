// The way of paper through the document feeder.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "sim/common/api/page.h"

namespace sim {

class Feeder {
 public:
  void Load(const std::vector<Page>& pages) { stack_.insert(stack_.end(), pages.begin(), pages.end()); }

  // Brings the next page to the sensor, unless one is waiting there already.
  void Feed();
  bool PageWaiting() const { return waiting_.has_value(); }

  // Hands the waiting page to a scan.
  Page Scan(bool duplex);
  // Whether the page that is next is the back of a sheet whose front has been scanned.
  bool BackIsNext() const { return backIsNext_; }

  // Ends a scanned page. Its back stays to be scanned, though not after a second call.
  void FinishPage();
  // Sends the sheet in the paper path out, with any side not yet scanned.
  void EjectSheet();
  void RemoveAll();

  // The page that the next scan gets; null when there is none.
  const Page* Next() const;
  std::size_t PagesLeft() const { return stack_.size() + waiting_.has_value(); }

 private:
  std::deque<Page> stack_;
  std::optional<Page> waiting_;
  bool backIsNext_ = false;
  bool unfinished_ = false;
};

}  // namespace sim
