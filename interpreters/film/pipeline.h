// The line processing between the line store and the output conversions.
#pragma once

#include "interpreters/frame/api/frame.h"

namespace film {

class cScanner;

// One finished line of the scan into `line`, which holds at least a device line.
bool ProcessLine(cScanner& scanner, interpreter::MutableBytes line);
// Forgets the processing state of the scan that ended.
void ReleaseLineProcessing(cScanner& scanner);

}  // namespace film
