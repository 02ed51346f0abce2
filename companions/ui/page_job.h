// The pages that the scan window gathers for one multi-page file. Each page is written strip by strip as a raw file
// into a work folder that belongs to this job alone; Save hands them all to PageMerger, which lies beside the scan
// window among the data source's plug-ins, and the folder goes with the job.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "companions/ui/output_file.h"

namespace scanui {

class PageJob {
 public:
  PageJob();
  ~PageJob();
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  // `depth` 1, 8 or 16 a sample; 0 is black. False when the work file cannot be written.
  bool BeginPage(std::uint32_t width, std::uint32_t height, int channels, int depth, double dpi);
  // Rows by number, packed as the page's format says; rows that never come are white.
  bool WriteRow(std::uint32_t row, std::span<const std::uint8_t> bytes);
  bool EndPage();
  // A page that was broken off does not count.
  void DropPage();
  std::size_t Count() const { return pages_.size() - (open_ ? 1 : 0); }
  bool FromFeeder() const { return fromFeeder_; }
  void SetFromFeeder(bool feeder) { fromFeeder_ = fromFeeder_ || feeder; }

  struct Outcome {
    std::int32_t result = 0;
    std::string text;  // For the user.
  };
  Outcome Save(bool pdf, bool arrange, const NameBlock& names, Destination& destination);

 private:
  struct Page;
  std::string work_;
  std::vector<std::unique_ptr<Page>> pages_;
  bool open_ = false;
  bool fromFeeder_ = false;
};

}  // namespace scanui
