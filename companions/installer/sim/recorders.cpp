// Two recording stand-ins for programs of the desktop and of the printer that the install actions start:
//   olvex-test-viewer DOCUMENT...  the desktop's viewer of documents; writes each document's path
//   Sim Ink Utility.app            the printer's ink-tank utility; writes every event it is sent, with its
//                                  parameters, until it is told to quit or 10 s have passed without one
// Both write their lines into the file that OLVEX_TEST_RECORD names, one append each.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"

namespace {

void Record(const std::string& line) {
  const char* path = std::getenv("OLVEX_TEST_RECORD");
  if (path == nullptr) return;
  const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (file < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
  close(file);
}

std::string Code(platform::OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

std::string Describe(const platform::AEDesc& value) {
  if (value.type == platform::kListType) {
    std::string text = "[";
    for (const auto& item : value.items) text += (text.size() > 1 ? " " : "") + Describe(item);
    return text + "]";
  }
  std::string text = Code(value.type) + ":";
  for (const std::uint8_t byte : value.data) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

int Viewer(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Record(std::string("viewer ") + argv[i]);
  return 0;
}

int InkUtility() {
  using namespace platform;
  if (ListenForEvents('SmIk') != kNoErr) return 1;
  bool quit = false;
  const auto recordEvent = [&](const AppleEvent& event, AppleEvent&) {
    std::string line = "ink " + Code(event.eventClass) + " " + Code(event.eventId);
    for (const auto& [keyword, value] : event.parameters) line += " " + Code(keyword) + "=" + Describe(value);
    Record(line);
    quit |= event.eventClass == 'aevt' && event.eventId == 'quit';
    return kNoErr;
  };
  for (const OSType id : {'oapp', 'odoc', 'rapp', 'quit'}) InstallAppleEventHandler('aevt', id, recordEvent);
  while (!quit && RunLoop::Current()->RunUntil(IsAppleEventWaiting, std::chrono::seconds(10))) ProcessAppleEvent();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argv[0];
  return program.ends_with("olvex-test-viewer") ? Viewer(argc, argv) : InkUtility();
}
