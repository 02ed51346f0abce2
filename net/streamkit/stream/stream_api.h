// One client's stream: the packet library's start-up and the state that every stream function works on.
#pragma once

#include <cstdint>

#include "net/base/api/lock.h"

namespace net {

// Results of the stream functions.
inline constexpr int kStreamSuccess = 0;
inline constexpr int kNoSuchHandle = -11;
inline constexpr int kDocumentRefused = -12;
inline constexpr int kBufferTooSmall = -13;
inline constexpr int kAlreadyInitialized = -14;
inline constexpr int kNotInitialized = -15;
inline constexpr int kInvalidArgument = -16;
inline constexpr int kInitFailure = -17;
inline constexpr int kNoOperator = -51;
inline constexpr int kRecvTimeout = -52;
inline constexpr int kPacketFailure = -53;
inline constexpr int kCancelled = -54;
inline constexpr int kUnexpected = -101;

// How many initialised streams use the process-wide packet library. The first starts it; the last stops it, and
// stopping cancels what still runs and waits for the library's workers.
bool AcquirePacketLibrary();
void ReleasePacketLibrary();
int PacketLibraryUsers();

// Registers the codecs and the port type with the packet library, once per process.
void RegisterPacketProtocols();

}  // namespace net

class COVStreamAPI : public COVLockableObject {
 public:
  COVStreamAPI() = default;
  COVStreamAPI(const COVStreamAPI&) = delete;
  COVStreamAPI& operator=(const COVStreamAPI&) = delete;
  ~COVStreamAPI() override;

  int Initialize(const char* text);  // The text is accepted and not read.
  int Terminate();
  bool IsInitialized() const { return initialized_; }

  std::int16_t GetProbeMode() const { return probeMode_; }
  bool GetMergeNotification() const { return mergeNotification_; }

 private:
  bool initialized_ = false;
  std::int16_t probeMode_ = 4;
  bool mergeNotification_ = false;
  bool extendInfo_ = false;
};
