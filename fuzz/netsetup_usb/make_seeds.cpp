// Writes the seeds of the raw-line fuzz target into the folder that it is given.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/netsetup_usb/raw_line.h"

namespace {

std::string Frame(std::string_view data, bool final, std::uint32_t length = 0) {
  const std::uint32_t total = length != 0 ? length : static_cast<std::uint32_t>(data.size() + 10);
  std::string frame = "OVD4\x21";
  frame += static_cast<char>(final ? 1 : 0);
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>(total >> shift);
  return frame + std::string(data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto save = [&](const char* name, const std::string& input) {
    std::ofstream(folder / name, std::ios::binary) << input;
  };
  const std::string answer = "WSDRes:000\x1B\r\n<soap:Envelope/>";
  save("one-frame", fuzz::RawLineInput(200, {Frame(answer, true)}));
  save("two-frames", fuzz::RawLineInput(7, {Frame(answer.substr(0, 9), false) + Frame(answer.substr(9), true)}));
  save("split", fuzz::RawLineInput(64, {Frame(answer, true).substr(0, 14), Frame(answer, true).substr(14)}));
  save("status", fuzz::RawLineInput(32, {std::string("@BDC ST\r\nPS:0;\xFF", 15) +
                                         std::string("@BDC ST2\r\n\x04\x00wxyz", 16) + Frame(answer, true)}));
  save("long-status", fuzz::RawLineInput(32, {std::string("@BDC ST2\r\n\xFF\xFFshort", 17), Frame(answer, true)}));
  save("short-frame", fuzz::RawLineInput(32, {Frame(answer, true, 6)}));
  save("negative-frame", fuzz::RawLineInput(32, {Frame(answer, true, 0x80000010u)}));
  return 0;
}
