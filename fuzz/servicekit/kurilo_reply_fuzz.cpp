// The registration server's line reply.
#include <cstddef>
#include <cstdint>

#include "install/servicekit/research_data.h"

// Parses any bytes as a reply and traps if the state exceeds 8, or if state 0 comes with an
// updater URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const servicekit::KuriloServerReceiveDataModel reply({data, size});
  if (reply.ServerRespondState() > 8) __builtin_trap();
  if (reply.ServerRespondState() == 0 && !reply.UpdaterURLString().empty()) __builtin_trap();
  return 0;
}
