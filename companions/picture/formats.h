// One reader or encoder for each file format. All throw Error.
#pragma once

#include <cstdio>

#include "companions/picture/api/picture.h"

namespace picture {

Picture ReadPng(std::FILE* file);
Picture ReadPnm(std::FILE* file);

class Encoder {
 public:
  virtual ~Encoder() = default;

  // May alter the row.
  virtual void WriteRow(std::span<std::uint8_t> row) = 0;
  virtual void Finish() {}
};

std::unique_ptr<Encoder> StartPng(const Format& format, std::FILE* file);
std::unique_ptr<Encoder> StartPnm(const Format& format, std::FILE* file);
std::unique_ptr<Encoder> StartTiff(const Format& format, std::FILE* file);

}  // namespace picture
