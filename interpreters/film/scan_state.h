// The working parameters and the state of one scan.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interpreters/frame/api/heap.h"

namespace film {

// Sizes, switches and counters of the scan under way.
struct ScanState {
  // Pixels of one line at each stage.
  std::uint32_t alignedPixels = 0, devicePixels = 0, averagedPixels = 0, outputPixels = 0;
  std::uint32_t deviceSpan = 0, usedSpan = 0;
  // Bytes of one line at each stage.
  std::uint32_t rawLineBytes = 0, deviceLineBytes = 0, averagedLineBytes = 0, outputLineBytes = 0;
  std::uint8_t monoMerge = 0, binarize = 0, planarOutput = 0, dustRemoval = 0, dustTwoPass = 0, rawPassThrough = 0;
  std::uint8_t monoExtract = 0, byteBlocks = 0, sharpenMode = 0, spikeClamp = 0, twoLineAverage = 0;
  std::uint8_t fourLineAverage = 0, averageFill = 0, lineBits = 8, averagedBits = 8, outputBits = 8, colorCode = 0;
  std::uint8_t irCleaning = 0, statusBit3Value = 1;
  std::uint8_t previewScan = 0, fourPixelAdd = 0, threePixelAdd = 0, twoPixelAdd = 0;
  std::array<std::uint32_t, 3> dustThresholds{};
  std::uint32_t ccdStartPixel = 0, ccdEndPixel = 0;
  std::uint32_t readOutTime = 0, accumulationTime = 0;
  std::uint32_t startSteps = 0;

  // Lines.
  std::uint32_t rawLines = 0, linesToRead = 0, drainLines = 0, imageLines = 0;
  std::uint32_t blocksLeft = 0, linesPerBlock = 0, lastBlockLines = 0, bytesPerBlock = 0, lastBlockBytes = 0;
  std::uint32_t planeIndex = 0, linesThisBlock = 0;

  // The transfer plan.
  std::uint32_t linesPerRead = 1, lastReadLines = 1, reads = 0, bufferLines = 0, linesInBuffer = 0;
  std::uint32_t bufferReadIndex = 0, remainingLines = 0;
  // Lines handed out, and lines asked for after the stream ran dry; of a dual-light scan both alternate between its
  // two streams.
  std::uint32_t servedLines = 0, dryReads = 0;
  std::uint8_t firstFill = 1, firstRead = 1, bypass = 0, trailer = 0;
  // The line processing marks each line of a dual-light scan as the main or the second stream.
  std::uint8_t secondStreamLine = 0;
};

// The memory of one scan; each block is tracked by the frame, so a close frees what a failed scan left.
struct ScanBuffers {
  interpreter::HeapBlock staging, readLine, store;
  // The second stream of a dual-light scan, kept for its delivery pass.
  std::vector<interpreter::HeapBlock> chunks;
  std::uint32_t chunkLines = 0, retainedLines = 0, retainedOutputLineBytes = 0, retainedImageLines = 0;
  std::uint32_t deliveredLines = 0;

  // The last two lines handed out of a dual-light scan, one of each stream: a refill may have overwritten them.
  std::vector<std::uint8_t> lastLines;

  void FreeScan() { staging = {}, readLine = {}, store = {}, lastLines = {}; }
  void FreeRetained() { chunks.clear(), chunkLines = 0, retainedLines = 0, deliveredLines = 0; }
};

}  // namespace film
