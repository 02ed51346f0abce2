// Where a capability keeps its values: one class for each of TWAIN's four container shapes. A refused message
// leaves the values as they were.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scan/twain/capabilities/host_container.h"

class CGeneralContainer {
 public:
  virtual ~CGeneralContainer() = default;

  virtual Condition CapGet(TW_CAPABILITY& cap) const = 0;
  virtual Condition CapGetCurrent(TW_CAPABILITY& cap) const = 0;
  virtual Condition CapGetDefault(TW_CAPABILITY& cap) const = 0;
  virtual Condition CapSet(const TW_CAPABILITY& cap) = 0;
  virtual Condition CapReset() = 0;
};

// A container that has a current value of type T, whatever its shape.
template <typename T>
class CValueContainer : public CGeneralContainer {
 public:
  virtual T GetCurrentValue() const = 0;
  virtual T GetDefaultValue() const = 0;
};

template <typename T, TW_UINT16 kItemType>
class COneValueBase : public CValueContainer<T> {
 public:
  explicit COneValueBase(const T& value = {}) : default_(value), current_(value) {}

  // The value that a host sent in a one-value container.
  static Condition GetValue(const TW_CAPABILITY& cap, T& value) {
    if (!cap.hContainer) return TWCC_BUMMER;
    const HostContainer host(cap);
    const auto item = host.Item<T>();
    if (!host.Is(TWON_ONEVALUE, kItemType) || !item) return TWCC_BADVALUE;
    value = *item;
    return TWCC_SUCCESS;
  }

  Condition CapGet(TW_CAPABILITY& cap) const override { return CapGetCurrent(cap); }
  Condition CapGetCurrent(TW_CAPABILITY& cap) const override { return AnswerOneValue(cap, kItemType, current_); }
  Condition CapGetDefault(TW_CAPABILITY& cap) const override { return AnswerOneValue(cap, kItemType, default_); }
  Condition CapSet(const TW_CAPABILITY& cap) override { return GetValue(cap, current_); }
  Condition CapReset() override {
    current_ = default_;
    return TWCC_SUCCESS;
  }

  T GetCurrentValue() const override { return current_; }
  T GetDefaultValue() const override { return default_; }
  void Init(const T& value) { default_ = current_ = value; }
  void SetCurrentValue(const T& value) { current_ = value; }
  void SetDefaultValue(const T& value) { default_ = value; }

 private:
  T default_, current_;
};

using COneValueInt16 = COneValueBase<TW_INT16, TWTY_INT16>;
using COneValueUint16 = COneValueBase<TW_UINT16, TWTY_UINT16>;
using COneValueBool = COneValueBase<TW_BOOL, TWTY_BOOL>;
using COneValueUint32 = COneValueBase<TW_UINT32, TWTY_UINT32>;
using COneValueFix32 = COneValueBase<TW_FIX32, TWTY_FIX32>;
using COneValueStr32 = COneValueBase<String32, TWTY_STR32>;
using COneValueStr128 = COneValueBase<String128, TWTY_STR128>;

// An address where the standard has room for 32 bits: see TWOL_PROGRESS.
class COneValueAddress : public COneValueBase<std::uintptr_t, TWTY_UINT32> {
 public:
  Condition CapSet(const TW_CAPABILITY& cap) override;
};

// In whole pixels, because a TW_FIX32 ends at 32767 and 8.5 inches at 4800 dpi do not.
struct PixelFrame {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool IsSet() const { return right > left && bottom > top; }
};

// A frame in inches, and beside it the pixels that the host asked for, which would not survive the way through
// inches. The messages leave the pixel frame alone.
class COneValueFrame : public COneValueBase<TW_FRAME, TWTY_FRAME> {
 public:
  using COneValueBase::COneValueBase;

  PixelFrame GetCurrentValuePixel() const { return pixels_; }
  void SetCurrentValuePixel(const PixelFrame& pixels) { pixels_ = pixels; }

 private:
  PixelFrame pixels_;
};

template <typename T, TW_UINT16 kItemType>
class CEnumBase : public CValueContainer<T> {
 public:
  explicit CEnumBase(std::vector<T> items, std::size_t index = 0)
      : items_(std::move(items)), default_(index < items_.size() ? index : 0), current_(default_) {}

  Condition CapGet(TW_CAPABILITY& cap) const override {
    const TW_UINT32 header[] = {static_cast<TW_UINT32>(items_.size()), current_, default_};
    return Answer(cap, TWON_ENUMERATION, kItemType, header, std::as_bytes(std::span(items_)));
  }
  Condition CapGetCurrent(TW_CAPABILITY& cap) const override {
    return AnswerOneValue(cap, kItemType, GetCurrentValue());
  }
  Condition CapGetDefault(TW_CAPABILITY& cap) const override {
    return AnswerOneValue(cap, kItemType, GetDefaultValue());
  }
  Condition CapReset() override {
    current_ = default_;
    return TWCC_SUCCESS;
  }

  T GetCurrentValue() const override { return items_.empty() ? T{} : items_[current_]; }
  T GetDefaultValue() const override { return items_.empty() ? T{} : items_[default_]; }
  TW_UINT32 GetCurrentIndex() const { return current_; }
  std::size_t Size() const { return items_.size(); }

  // Both refuse a value that is not in the list.
  Condition SetCurrentValue(const T& value) { return Select(value, current_); }
  Condition SetDefaultValue(const T& value) { return Select(value, default_); }

 private:
  Condition Select(const T& value, TW_UINT32& index) const {
    const auto found = std::ranges::find(items_, value);
    if (found == items_.end()) return TWCC_BADVALUE;
    index = static_cast<TW_UINT32>(found - items_.begin());
    return TWCC_SUCCESS;
  }

  std::vector<T> items_;
  TW_UINT32 default_, current_;
};

// A host's enumeration only chooses an item; it does not narrow the list.
class CEnumUint16 : public CEnumBase<TW_UINT16, TWTY_UINT16> {
 public:
  using CEnumBase::CEnumBase;

  static Condition GetValue(const TW_CAPABILITY& cap, TW_UINT16& value);
  Condition CapSet(const TW_CAPABILITY& cap) override;
};

// Its items are length-prefixed.
class CEnumStr32 : public CEnumBase<String32, TWTY_STR32> {
 public:
  using CEnumBase::CEnumBase;

  static String32 MakeItem(std::string_view text);
  Condition CapSet(const TW_CAPABILITY& cap) override;
};

// The step is advice to the host: any value between the bounds is taken.
class CRangeFix32 : public COneValueFix32 {
 public:
  CRangeFix32(double min, double max, double step, double initial);

  Condition CapGet(TW_CAPABILITY& cap) const override;
  Condition CapSet(const TW_CAPABILITY& cap) override;

  float GetMinValue() const { return twain::ToFloat(min_); }
  float GetMaxValue() const { return twain::ToFloat(max_); }

 private:
  TW_FIX32 min_, max_, step_;
};

// A list of fixed length, which MSG_SET overwrites from its start.
template <typename T, TW_UINT16 kItemType>
class CArrayBase : public CGeneralContainer {
 public:
  explicit CArrayBase(std::vector<T> items) : items_(std::move(items)) {}

  Condition CapGet(TW_CAPABILITY& cap) const override {
    const TW_UINT32 header[] = {static_cast<TW_UINT32>(items_.size())};
    return Answer(cap, TWON_ARRAY, kItemType, header, std::as_bytes(std::span(items_)));
  }
  Condition CapGetCurrent(TW_CAPABILITY&) const override { return TWCC_BUMMER; }
  Condition CapGetDefault(TW_CAPABILITY&) const override { return TWCC_BUMMER; }
  Condition CapReset() override { return TWCC_BUMMER; }

  Condition CapSet(const TW_CAPABILITY& cap) override {
    const HostContainer host(cap);
    if (host.Is(TWON_ONEVALUE, kItemType)) {
      const auto item = host.Item<T>();
      if (!item || items_.empty()) return TWCC_BADVALUE;
      items_.front() = *item;
      return TWCC_SUCCESS;
    }
    const auto count = host.Count(sizeof(T));
    if (!host.Is(TWON_ARRAY, kItemType) || !count || *count > items_.size()) return TWCC_BADVALUE;
    for (std::size_t i = 0; i < *count; ++i) items_[i] = *host.At<T>(kArrayList + i * sizeof(T));
    return TWCC_SUCCESS;
  }

  std::size_t Size() const { return items_.size(); }
  T GetIndexValue(std::size_t index) const { return items_.at(index); }
  void SetIndexValue(std::size_t index, T value) { items_.at(index) = value; }

 private:
  std::vector<T> items_;
};

using CArrayUint16 = CArrayBase<TW_UINT16, TWTY_UINT16>;
using CArrayFix32 = CArrayBase<TW_FIX32, TWTY_FIX32>;

// A zero-terminated string item, cut to fit.
template <typename String>
String TerminatedString(std::string_view text) {
  String item{};
  std::ranges::copy(text.substr(0, item.size() - 1), item.begin());
  return item;
}
