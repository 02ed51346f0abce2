// One page on its way to the host, block by block, with the faults that are to befall it.
#pragma once

#include "sim/scanner/machine.h"
#include "sim/scanner/output.h"

namespace sim {

// A standard scan has a header before each block; an extended one has one header, and a status after each block.
enum class Framing { kStandard, kExtended };

struct PlannedFault {
  Fault fault;
  FaultPoint point;
};

// The header that refuses a scan.
Bytes Refusal(Framing framing, std::uint8_t status);

class PageTransfer {
 public:
  // Queues the header and the first block.
  PageTransfer(Machine& machine, Output& output, Framing framing, const Page& page, std::vector<PlannedFault> faults);

  // False once the last or a fatal block has been queued.
  bool AwaitsAnswer() const { return awaitsAnswer_; }
  void QueueNextBlock();

  // The lines that had paper under them.
  std::uint32_t LinesOfPage() const { return linesOfPage_; }

 private:
  // Whether the fault is planned for a line before `end`.
  bool Strikes(Fault fault, std::uint32_t end) const;
  void QueueExtendedHeader();
  void QueueStandardHeader(std::uint8_t status, std::uint32_t lines, std::uint32_t end);

  Machine& machine_;
  Output& output_;
  const Framing framing_;
  const std::vector<PlannedFault> faults_;
  LineRenderer renderer_;
  const std::size_t lineBytes_;
  const std::uint32_t height_;
  const std::uint32_t blockLines_;
  std::uint32_t linesOfPage_;
  std::uint32_t nextLine_ = 0;
  bool awaitsAnswer_ = true;
};

}  // namespace sim
