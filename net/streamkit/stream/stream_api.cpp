#include "net/streamkit/stream/stream_api.h"

#include <mutex>

#include "net/packets/api/kvg.h"

namespace {

// Held while the library starts or stops, so that a stream starting meanwhile never meets it half stopped.
std::mutex libraryMutex;
int libraryUsers = 0;

}  // namespace

namespace net {

void RegisterPacketProtocols() {
  static const bool registered = [] {
    kvg::SupportOVPC();
    kvg::SupportOlvexSLP();
    kvg::SupportSNMPv1();
    kvg::SupportUDP();
    return true;
  }();
  (void)registered;
}

bool AcquirePacketLibrary() {
  const std::scoped_lock lock(libraryMutex);
  if (libraryUsers == 0) {
    RegisterPacketProtocols();
    const kvg::KVERR result = kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000);
    // A library that a caller of its own started serves as well.
    if (result != kvg::KVERR_SUCCESS && result != kvg::KVERR_INITIALIZED) return false;
  }
  ++libraryUsers;
  return true;
}

void ReleasePacketLibrary() {
  const std::scoped_lock lock(libraryMutex);
  if (libraryUsers == 0) return;
  if (--libraryUsers == 0) kvg::Terminate();
}

int PacketLibraryUsers() {
  const std::scoped_lock lock(libraryMutex);
  return libraryUsers;
}

}  // namespace net

COVStreamAPI::~COVStreamAPI() {
  if (initialized_) Terminate();
}

int COVStreamAPI::Initialize(const char*) try {
  if (initialized_) return net::kAlreadyInitialized;
  if (!net::AcquirePacketLibrary()) return net::kInvalidArgument;
  probeMode_ = net::kProbeByIp;
  probeMac_ = COVString();
  mergeNotification_ = false;
  initialized_ = true;
  return net::kStreamSuccess;
} catch (...) {
  return net::kInitFailure;
}

int COVStreamAPI::Terminate() {
  if (!initialized_) return net::kNotInitialized;
  initialized_ = false;
  // Other streams may still be exchanging: only the last one stops the library under them.
  net::ReleasePacketLibrary();
  return net::kStreamSuccess;
}
