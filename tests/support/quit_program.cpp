// Asks a running program to quit, as choosing Quit in its menu does: the core event 'aevt' 'quit' to the program of
// that four-letter signature. The program decides what follows; this ends with 0 once the event was delivered.
#include <cstdio>
#include <string_view>

#include "platform/events/api/apple_event.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).size() != 4) {
    std::fprintf(stderr, "usage: quit_program SIGNATURE\n");
    return 2;
  }
  platform::OSType signature = 0;
  for (const char c : std::string_view(argv[1])) signature = signature << 8 | static_cast<unsigned char>(c);
  const platform::OSErr sent = platform::SendAppleEvent(signature, platform::AppleEvent{'aevt', 'quit', {}});
  if (sent != platform::kNoErr) std::fprintf(stderr, "quit_program: the event was not delivered (%d)\n", sent);
  return sent == platform::kNoErr ? 0 : 1;
}
