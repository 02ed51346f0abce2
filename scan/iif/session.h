// What an interface object remembers, and the ways in which all its operations talk to the data source.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include "scan/iif/api/operations.h"

namespace iif {

// TwainUiBridge's object is the older one: it knows fewer errors, and tells its strip callback less.
enum class Dialect { kStation, kBridge };

enum class State { kNothingLoaded = 1, kManagerLoaded, kManagerOpen, kSourceOpen, kSourceEnabled };

// A set of CapOp.
using Ops = std::uint8_t;
inline constexpr Ops kGet = 1, kCurrent = 2, kDefault = 4, kSet = 8, kReset = 16;
inline constexpr Ops kReads = kGet | kCurrent | kDefault, kAll = kReads | kSet | kReset;

// What an operation makes of a null value. No operation ever follows one.
enum class Null {
  kUnreported,    // False and no error, unless the operation is a reset.
  kRefused,       // False and no error, whatever the operation.
  kReported,      // kIFNoValue, whatever the operation.
  kReportedLast,  // kIFNoValue, if the operation is one that is accepted.
};

// The checks with which an operation begins.
struct Gate {
  Ops ops;
  Null null = Null::kUnreported;
  IFError refusal = kIFBadOperation;
  bool clearsError = true;
};

// A container that the data source answered with. Nothing reads beyond its end.
class Answer {
 public:
  Answer(TW_UINT16 conType, platform::OwnedHandle container) : conType_(conType), container_(std::move(container)) {}

  TW_UINT16 ConType() const { return conType_; }
  TW_UINT16 ItemType() const { return At<TW_UINT16>(0).value_or(TWON_DONTCARE16); }

  template <class T>
  std::optional<T> At(std::size_t offset) const {
    const auto bytes = container_.Bytes();
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }

  // The items of an enumeration or an array; nothing when it claims more than it holds.
  template <class T>
  std::optional<std::span<const T>> Items(TW_UINT16 conType) const {
    const std::size_t start = conType == TWON_ARRAY ? offsetof(TW_ARRAY, ItemList) : offsetof(TW_ENUMERATION, ItemList);
    const auto bytes = container_.Bytes();
    const auto count = At<TW_UINT32>(offsetof(TW_ARRAY, NumItems));
    if (bytes.size() < start || *count > (bytes.size() - start) / sizeof(T)) return std::nullopt;
    return std::span(reinterpret_cast<const T*>(bytes.data() + start), *count);
  }

  // Of an enumeration whose items could be read.
  TW_UINT32 CurrentIndex() const { return *At<TW_UINT32>(offsetof(TW_ENUMERATION, CurrentIndex)); }
  TW_UINT32 DefaultIndex() const { return *At<TW_UINT32>(offsetof(TW_ENUMERATION, DefaultIndex)); }

  // The item of a one-value container, or an enumeration's current one; its default one for MSG_GETDEFAULT.
  std::optional<std::uint32_t> Getvalue(TW_UINT16 msg) const;

 private:
  TW_UINT16 conType_;
  platform::OwnedHandle container_;
};

// An item widened by its type; nothing for a type that is no whole number.
std::optional<std::uint32_t> GetItem(TW_UINT16 itemType, std::uint32_t raw);

class Session {
 public:
  // The object's own CallDSEntry, which a derived object may lead elsewhere.
  using Route = std::function<TW_UINT16(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)>;

  Session(Dialect dialect, Route route) : dialect_(dialect), route_(std::move(route)) {}

  bool IsBridge() const { return dialect_ == Dialect::kBridge; }

  IFError LastError() const { return lastError_; }
  IFError ReportedConditionError() const { return reportedCondition_; }
  void ClearError() { lastError_ = kIFNoError; }
  bool Fail(IFError error) {
    lastError_ = error;
    return false;
  }

  // Records why the source answered `result`, and hands it back.
  TW_UINT16 SetLastError(TW_UINT16 result);

  // Whether an operation may go on. If not, the last error says why.
  bool Admit(const Gate& gate, CapOp op, bool hasValue);

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) { return route_(dg, dat, msg, data); }
  bool Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return Call(DG_CONTROL, dat, msg, data) == TWRC_SUCCESS;
  }
  bool Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) { return Call(DG_IMAGE, dat, msg, data) == TWRC_SUCCESS; }
  bool ResetTriplet(TW_UINT16 dat) { return Image(dat, MSG_RESET, nullptr); }

  // Tidies up after a failure without hiding its reason.
  template <class Step>
  void KeepingErrors(Step step) {
    const IFError last = lastError_, condition = condition_;
    step();
    lastError_ = last;
    condition_ = condition;
  }

  // `missing` is the error for a source that agrees and hands over no container.
  std::optional<Answer> Ask(TW_UINT16 id, TW_UINT16 msg, TW_UINT16 conType, IFError missing = kIFNoMemory);

  // The container is `head` and `items`, padded with zeros to `minimumSize`.
  bool SetContainer(TW_UINT16 id, TW_UINT16 conType, std::span<const std::byte> head, std::span<const std::byte> items,
                    std::size_t minimumSize);
  bool SetBytes(TW_UINT16 id, TW_UINT16 itemType, std::span<const std::byte> item, std::size_t itemSize);
  template <class Item>
  bool Set(TW_UINT16 id, TW_UINT16 itemType, const Item& item) {
    return SetBytes(id, itemType, std::as_bytes(std::span(&item, 1)), sizeof item);
  }
  bool SetNumber(TW_UINT16 id, TW_UINT16 number) { return Set(id, TWTY_UINT16, number); }
  bool SetFlag(TW_UINT16 id, bool on) { return Set(id, TWTY_BOOL, TW_BOOL{on}); }
  bool ResetCapability(TW_UINT16 id);

  bool PrepareScan(void* window, StripCallback callback);
  bool StartScan();
  bool EndScan();

  State state = State::kNothingLoaded;

 private:
  IFError GetConditionCode();

  Dialect dialect_;
  Route route_;
  IFError lastError_ = kIFNoError;
  IFError condition_ = kIFNoError;          // Of the last failure or cancellation.
  IFError reportedCondition_ = kIFNoError;  // Of the last one that ended PrepareScan or StartScan.
  bool askingStatus_ = false;
  void* window_ = nullptr;
  StripCallback callback_ = nullptr;
};

}  // namespace iif
