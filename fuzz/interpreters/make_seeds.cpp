// Writes the seed sessions of the interpreters' fuzz target into the folder it is given.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/host_script.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ScanBlock(std::uint8_t depth, std::uint8_t colour) {
  Bytes block(64, 0);
  const auto put = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
  };
  put(0, 300);
  put(4, 300);
  put(16, 64);
  put(20, 40);
  block[24] = colour;
  block[25] = depth;
  block[28] = 16;
  block[29] = 3;
  block[33] = 0x80;
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<fuzz::HostScript> sessions(6);
  sessions[0].Write({0x1B, 'I'}).Read(4).Read(13).Write({0x1C, 'I'}).Read(80).Write({0x1B, 'f'}).Read(4).Read(42);
  for (const auto& [depth, colour] : {std::pair<std::uint8_t, std::uint8_t>{8, 0}, {1, 0}, {8, 0x13}}) {
    fuzz::HostScript& s = sessions[depth == 1 ? 2 : colour == 0x13 ? 3 : 1];
    s.Op('s').Write({0x1C, 'W'}).Read(1).Write(ScanBlock(depth, colour)).Read(1).Write({0x1C, 'G'}).Read(14);
    s.Read(1025).Op('a').Read(1025).Op('c').Read(300);
  }
  sessions[4].Op('s').Write({0x1B, '1'}).Read(1).Write({1, 0}).Read(1).Write({0x1B, '1'}).Read(1);
  sessions[4].Write({0xFF, 0xFF}).Read(1).Op('k').Op(2).Write({0x1B, '!'}).Read(4).Read(1);
  sessions[4].Write({0x1B, 0xE2}).Read(1).Write({7, 0}).Read(4).Write({0x0C}).Read(1);
  // Nothing but restarts, of which only the first few are played.
  for (int i = 0; i < 63; ++i) sessions[5].Op('i');
  // The same sessions for each interpreter, which the first byte picks.
  for (const auto& [prefix, choice] : {std::pair<const char*, char>{"sheet-", 0}, {"feeder-", 'F'}, {"front-", 'R'}}) {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      fuzz::SaveHostScript(folder / (prefix + std::to_string(i)), sessions[i], std::string_view(&choice, 1));
    }
  }
  return 0;
}
