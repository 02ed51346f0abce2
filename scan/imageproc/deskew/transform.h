// Straightens a bitmap of 4 to 32 bits in place, with a few rows of extra memory. Black-and-white pages stay as they
// are. Angles are those that GetDeskewAngle measures.
#pragma once

#include "scan/imageproc/deskew/workspace.h"

namespace deskew {

// The whole page, by at most 45 degrees. Below a tenth of a degree it measures the angle itself.
bool MySkewImage(double degrees, Workspace& workspace);

// The workspace's region, by tenths of a degree. For 0 it measures the angle, and answers false when that is 0 too.
bool DeskewImage(Workspace& workspace, int angle);

// False for an angle of 0.
bool SkewImageDIB(std::span<std::uint8_t> dib, int angle);

// Turns a region of the stored rows about its centre. Corners that nothing maps to get the lightest colour.
void InclineImage2C(std::span<std::uint8_t> dib, const Region& region, double angle);

}  // namespace deskew
