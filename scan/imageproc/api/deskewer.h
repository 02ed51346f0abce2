// Measures how far the text of a page is tilted.
#pragma once

#include <functional>
#include <utility>

#include "scan/core/api/errors.h"

class CNativeImageEx;

class CBitmapImageDeskewer {
 public:
  // `handleEvent` is called again and again during a measurement, to keep the progress window alive.
  explicit CBitmapImageDeskewer(std::function<void()> handleEvent = {}) : handleEvent_(std::move(handleEvent)) {}

  // Precise to a tenth of a degree, and positive when the lines descend to the right. Answers kScNoSkewAngle for a
  // page that has no black-and-white form, by its depth or its size.
  ScErrCode CalculateSkewAngle(CNativeImageEx& page, double& degrees);

 private:
  std::function<void()> handleEvent_;
};
