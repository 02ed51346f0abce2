// One reader or writer for each file format. All throw Error.
#pragma once

#include <cstdio>

#include "companions/picture/api/picture.h"

namespace picture {

Picture ReadPng(std::FILE* file);
Picture ReadPnm(std::FILE* file);

void WritePng(const Picture& picture, std::FILE* file, double dpi);
void WritePnm(const Picture& picture, std::FILE* file, double dpi);
void WriteTiff(const Picture& picture, std::FILE* file, double dpi);

}  // namespace picture
