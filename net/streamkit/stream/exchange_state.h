// The receive state of one virtual handle, shared between the handle and the exchanges it starts.
//
// An exchange's callback may arrive after its virtual handle is gone, or after a newer request on it started: the
// callback holds this state, never the handle, and each send opens a new generation, so that what a superseded
// exchange reports lands nowhere.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace net {

// What the receive functions see. Done, status, return code and reply are always published together.
struct RecvState {
  bool done = false;
  std::int32_t status = 0;      // 0, or the stream result of a failed exchange.
  std::int32_t returnCode = 0;  // 1 success, 0 none or failure, -1 time-out.
  std::int32_t size = 0;        // Bytes of the reply document.
};

inline constexpr std::int32_t kReturnSuccess = 1;
inline constexpr std::int32_t kReturnNone = 0;
inline constexpr std::int32_t kReturnTimeout = -1;

class ExchangeState {
 public:
  using Generation = std::uint64_t;

  // Forgets the last outcome and makes every exchange started before this one stale.
  Generation BeginExchange();
  // Records an exchange's end: its reply (when it brought one), status and return code. False, changing nothing,
  // for an exchange that a newer one or a reset superseded.
  bool FinishExchange(Generation generation, std::int32_t status, std::int32_t returnCode, const std::string* reply);
  // Back to idle after a receive took the outcome; the reply text stays until the next one replaces it. A late end
  // of the exchange that was taken is ignored.
  void ResetRecvInfo();

  // Back to idle only when the given exchange is still the current one; a receive that another send overtook
  // must not wipe the newer exchange.
  void ResetRecvInfo(Generation generation);

  // Waits up to `limit` (of real time) until the given exchange has ended or another has begun; a receive polls
  // with it and so wakes as soon as there is something to see.
  void WaitForChange(Generation generation, std::chrono::nanoseconds limit) const;

  RecvState GetRecvState() const;
  // The state together with the exchange it belongs to.
  RecvState GetRecvState(Generation& generation) const;
  // The reply of the last finished exchange, zero-terminated; valid until the next reply replaces it.
  const char* GetRecvBuffer() const;
  char* GetRecvBufferPtr();
  // Copies the reply of the given exchange into the client's `capacity` bytes, with a closing zero when there is
  // room, all under the lock: a newer exchange that replaces the reply meanwhile is never read half. The size
  // copied; -1 when that exchange's reply is no longer the one held, or does not fit.
  std::int32_t CopyRecvBuffer(Generation generation, char* out, std::int32_t capacity) const;
  // Frees the reply when it is the one given (a client handing it back early); true when it was.
  bool ReleaseRecvBuffer(const char* buffer);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Generation generation_ = 0;
  RecvState state_;
  std::unique_ptr<char[]> reply_;
};

}  // namespace net
