#pragma once

#include <atomic>
#include <cstdint>

#include "scan/driver/api/errors.h"

// The driver's one error word. The caller's thread and the scan task share it, and the last writer wins.
class CErrorHandler {
 public:
  std::uint32_t GetError() const { return word_; }
  void SetError(std::uint32_t word) { word_ = word; }
  void ResetError() { word_ = kPMNoError; }

  // Records the word and answers false, for `return error.Fail(...)`.
  bool Fail(std::uint32_t word) {
    SetError(word);
    return false;
  }

  // No older code of a local scanner has a word.
  static std::uint32_t MapOldError(std::uint32_t) { return kPMNoError; }
  // A network client's result as an error word; kPMNoError for one that has none.
  static std::uint32_t MapOldNetError(std::uint32_t result);
  // A network client's result as a device event.
  static std::uint32_t MapOldNetTrigger(std::uint32_t result);
  // The byte pipe's error as a network client's result; 0 for one that has none.
  static std::uint32_t GetPMErrorCode(std::int32_t pipeError);

 private:
  std::atomic<std::uint32_t> word_ = kPMNoError;
};
