// The application's side of TWAIN, as far as a command-line host needs it. It goes through DSM_Entry only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/twain/api/twain.h"

namespace twain {

// A return code, and the condition code that DAT_STATUS gave for it.
struct Outcome {
  TW_UINT16 code = TWRC_SUCCESS;
  TW_UINT16 condition = TWCC_SUCCESS;

  explicit operator bool() const { return code != TWRC_FAILURE && code != TWRC_CANCEL; }
  bool operator==(const Outcome&) const = default;
};

// The contents of a one-value container.
struct Value {
  static Value Number(TW_UINT16 type, TW_UINT32 number) { return Of(type, number); }
  static Value Flag(bool flag) { return Number(TWTY_BOOL, flag); }
  static Value Real(double real) { return Of(TWTY_FIX32, ToFix32(real)); }
  static Value Frame(double left, double top, double right, double bottom) {
    return Of(TWTY_FRAME, TW_FRAME{ToFix32(left), ToFix32(top), ToFix32(right), ToFix32(bottom)});
  }
  template <typename T>
  static Value Of(TW_UINT16 type, const T& item) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&item);
    return {type, {bytes, bytes + sizeof item}};
  }

  template <typename T>
  T As() const {
    T result{};
    std::copy_n(item.begin(), std::min(item.size(), sizeof result), reinterpret_cast<std::uint8_t*>(&result));
    return result;
  }

  TW_UINT16 type = TWTY_UINT16;
  std::vector<std::uint8_t> item;
};

// One application with at most one open source. It leaves TWAIN in good order however it ends.
class Host {
 public:
  explicit Host(std::string_view name);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::vector<std::string> ListSources();
  Outcome Open(std::string_view sourceName);
  void Close();

  Outcome Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  TW_UINT16 Status();

  Outcome Set(TW_UINT16 id, const Value& value);
  Outcome Set(TW_UINT16 id, TW_UINT16 number) { return Set(id, Value::Number(TWTY_UINT16, number)); }
  // MSG_GETCURRENT. For a capability that does not answer it, only the type is known.
  std::optional<Value> Get(TW_UINT16 id);

  Outcome Enable(bool showUI = false);
  // Drops whatever is still pending first.
  void Disable();

  // Runs the loop until the source sends MSG_XFERREADY or MSG_CLOSEDSREQ; MSG_NULL once `giveUp` holds. While the
  // source is enabled, the loop hands it every event, as a TWAIN application does.
  TW_UINT16 WaitForMessage(const std::function<bool()>& giveUp);

  // Takes the pending image in bands, until it is complete (TWRC_XFERDONE), or fails, or `sink` answers false
  // (TWRC_CANCEL).
  using BandSink = std::function<bool(const TW_IMAGEMEMXFER& band, std::span<std::uint8_t> rows)>;
  Outcome TransferBands(const BandSink& sink);

  // `more`: another image is pending. The condition code is read even after success.
  Outcome EndTransfer(bool& more);

  // When set, it gets the source's messages, inside the callback, and WaitForMessage does not.
  std::function<void(TW_UINT16 message)> onMessage;

 private:
  static TW_UINT16 Callback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 message, TW_MEMREF self);
  Outcome Send(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  void PassEvent();

  // The longest wait for the loop to bring something: a message through the callback, or an event to hand on, which
  // ends its wait only when the time is up.
  static constexpr std::chrono::milliseconds kEventWait{100}, kEventTurn{20};

  TW_IDENTITY self_{}, source_{};
  bool open_ = false, enabled_ = false;
  TW_UINT16 message_ = MSG_NULL;
};

}  // namespace twain
