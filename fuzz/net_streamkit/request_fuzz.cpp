// Reads the input as a client's request document. Whatever it holds, the result is a function text, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/streamkit/function/function_table.h"
#include "net/streamkit/stream/stream_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = net::AcquirePacketLibrary();
  if (!started) std::abort();
  static COVFunction table;
  static const bool loaded = (table.SetDocument(), true);
  (void)loaded;
  const std::string document(reinterpret_cast<const char*>(data), size);
  for (const std::uint8_t versions : {net::kIpVersion4, net::kIpVersion6}) {
    std::string packet;
    const net::ReadRequest read = table.GetFunction(document.c_str(), 1, versions, packet);
    const bool failed = read.function.find("ERROR") != std::string::npos;
    // A request that was read hands over its lists; a refused one leaves none behind but an empty shell.
    if (!failed && read.function != net::kUnknownFunction && !read.requests) std::abort();
  }
  return 0;
}
