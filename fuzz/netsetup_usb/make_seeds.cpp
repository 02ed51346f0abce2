// Writes the seeds of the raw-line fuzz target into the first folder that it is given, and those of the IEEE 1284.4
// target into the second.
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

// One 1284.4 packet: both sockets, the length of header and data, the credit, the control byte.
std::string Packet(std::uint8_t socket, std::string_view data, std::uint8_t credit = 1, std::uint8_t control = 0) {
  const std::size_t length = data.size() + 6;
  std::string packet{static_cast<char>(socket),        static_cast<char>(socket), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF), static_cast<char>(credit), static_cast<char>(control)};
  return packet + std::string(data);
}

std::string Reply(std::string_view bytes) { return Packet(0, bytes); }

// What a printer says in a whole exchange: the replies to Init, GetSocketID and OpenChannel, to the credit that the
// host grants, the answer, and the replies to CloseChannel and Exit.
std::string Session(std::string_view answer, std::size_t pieces) {
  using namespace std::string_view_literals;
  std::string stream = Reply("\x80\x00\x10"sv) + Reply("\x89\x00\x40OLVEX-XCTRL"sv) +
                       Reply("\x81\x00\x40\x40\x02\x00\x02\x00\x00\x08\x00\x02"sv) + Reply("\x83\x00\x40\x40"sv);
  const std::size_t step = (answer.size() + pieces - 1) / pieces;
  for (std::size_t at = 0; at < answer.size(); at += step) {
    const bool last = at + step >= answer.size();
    stream += Packet(0x40, answer.substr(at, step), 1, last ? 1 : 0);
  }
  return stream + Reply("\x82\x00\x40\x40"sv) + Reply("\x88\x00"sv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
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

  const std::filesystem::path d4 = argv[2];
  std::filesystem::create_directories(d4);
  const auto saveD4 = [&](const char* name, char chunk, const std::string& stream) {
    std::ofstream(d4 / name, std::ios::binary) << chunk << stream;
  };
  saveD4("session", 63, Session(answer, 1));
  saveD4("pieces", 2, Session(answer, 3));
  saveD4("refused-channel", 63, Session(answer, 1).replace(36, 1, "\x01"));
  return 0;
}
