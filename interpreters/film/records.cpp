/*
 * Converts the scan settings to and from the device's 42-byte little-endian table. Load parses
 * what DeviceBytes writes, so both must list the fields in the same order.
 */
#include "interpreters/film/records.h"

#include <algorithm>

namespace film {

void stESC_CMD::Load(ByteSpan bytes, std::size_t count) {
  // Starting from the current values keeps the fields beyond `count`: with 24, resolutions and
  // geometry change while Color_Mode stays. PICE_Pass and Lamp_Select are outside the table.
  Bytes all = DeviceBytes();
  std::copy_n(bytes.begin(), std::min({count, bytes.size(), all.size()}), all.begin());
  platform::ByteReader in(all, std::endian::little);
  Main_Res = in.U32(), Sub_Res = in.U32();
  Pixel_Start = in.U32(), Line_Start = in.U32(), Pixel_Num = in.U32(), Line_Num = in.U32();
  Color_Mode = in.U8(), Bit_Depth = in.U8(), Source = in.U8(), Mode_g = in.U8(), Block_Lines = in.U8();
  Gamma_Select = in.U8();
  in.CopyTo(deviceValues1);
  Threshold = in.U8();
  in.CopyTo(deviceValues2);
  Film_Type = in.U8(), Correction_Flags = in.U8();
  in.CopyTo(deviceValues3);
}

Bytes stESC_CMD::DeviceBytes() const {
  platform::ByteWriter out(std::endian::little);
  out.U32(Main_Res).U32(Sub_Res).U32(Pixel_Start).U32(Line_Start).U32(Pixel_Num).U32(Line_Num);
  out.U8(Color_Mode).U8(Bit_Depth).U8(Source).U8(Mode_g).U8(Block_Lines).U8(Gamma_Select);
  out.Put(deviceValues1).U8(Threshold).Put(deviceValues2).U8(Film_Type).U8(Correction_Flags).Put(deviceValues3);
  return out.Take();
}

}  // namespace film
