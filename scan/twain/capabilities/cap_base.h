// The table behind a capability set. Each capability is one row, made when the source opens:
//
//   Add(CAP_FEEDERORDER, COneValueUint16(order)).Needs(HasFeeder()).Accepts(kReadOnly);
//   Add(ICAP_GAMMA, Fixed(2.2)).HandledBy(&CTwainCap::DoICapGamma);
#pragma once

#include <map>
#include <memory>

#include "scan/twain/capabilities/containers.h"

// A set of capability messages. All that are none of the five share the lowest bit.
using Messages = unsigned;

constexpr Messages MessageBit(TW_UINT16 msg) {
  const bool known = (msg >= MSG_GET && msg <= MSG_GETDEFAULT) || msg == MSG_SET || msg == MSG_RESET;
  return known ? 1u << msg : 1u;
}

inline constexpr Messages kAnyMessage = ~0u;
inline constexpr Messages kGetOnly = MessageBit(MSG_GET);
inline constexpr Messages kReads = kGetOnly | MessageBit(MSG_GETCURRENT) | MessageBit(MSG_GETDEFAULT);
inline constexpr Messages kWrites = MessageBit(MSG_SET) | MessageBit(MSG_RESET);
inline constexpr Messages kReadsAndWrites = kReads | kWrites;
inline constexpr Messages kReadOnly = ~kWrites;

constexpr bool IsWrite(TW_UINT16 msg) { return MessageBit(msg) & kWrites; }

class CCapBase {
 public:
  virtual ~CCapBase() = default;

  Condition ControlCapability(TW_UINT16 msg, TW_CAPABILITY& cap);

  // When not 0, the return code of the last request, in place of the one that its condition code implies.
  TW_UINT16 GetCapabilityReturnCode() const { return returnCode_; }

  // These name a row and its type of container, and throw when there is no such thing.
  template <typename Container>
  Container& GetContainer(TW_UINT16 id) const {
    return dynamic_cast<Container&>(*rows_.at(id).container_);
  }
  template <typename T>
  T Current(TW_UINT16 id) const {
    return GetContainer<CValueContainer<T>>(id).GetCurrentValue();
  }
  TW_UINT16 Number(TW_UINT16 id) const { return Current<TW_UINT16>(id); }
  bool Flag(TW_UINT16 id) const { return Number(id) != 0; }
  float Real(TW_UINT16 id) const { return twain::ToFloat(Current<TW_FIX32>(id)); }
  float DefaultReal(TW_UINT16 id) const { return twain::ToFloat(GetContainer<COneValueFix32>(id).GetDefaultValue()); }

 protected:
  using Handler = Condition (CCapBase::*)(TW_UINT16 msg, TW_CAPABILITY& cap);

  // A request must pass the row's tests in the order in which they stand here.
  class Row {
   public:
    // Unless the scanner has what it takes, every message is refused.
    Row& Needs(bool available, Condition refusal = TWCC_BADCAP) {
      unavailable_ = available ? TWCC_SUCCESS : refusal;
      return *this;
    }
    Row& Accepts(Messages messages, Condition refusal = TWCC_CAPBADOPERATION) {
      accepted_ = messages;
      refusal_ = refusal;
      return *this;
    }
    template <typename Set>
    Row& HandledBy(Condition (Set::*handler)(TW_UINT16, TW_CAPABILITY&)) {
      handler_ = static_cast<Handler>(handler);
      return *this;
    }

   private:
    friend class CCapBase;

    std::unique_ptr<CGeneralContainer> container_;
    Condition unavailable_ = TWCC_SUCCESS;
    Messages accepted_ = kAnyMessage;
    Condition refusal_ = TWCC_CAPBADOPERATION;
    Handler handler_ = &CCapBase::DoCapOperation;
  };

  template <typename Container>
  Row& Add(TW_UINT16 id, Container container) {
    return AddRow(id, std::make_unique<Container>(std::move(container)));
  }
  Row& RowOf(TW_UINT16 id) { return rows_.at(id); }

  static COneValueFix32 Fixed(double value) { return COneValueFix32(twain::ToFix32(value)); }

  // The values 0 to `count` - 1.
  static CEnumUint16 Levels(TW_UINT16 count, std::size_t index = 0);

  // Passes the message to the capability's container.
  Condition DoCapOperation(TW_UINT16 msg, TW_CAPABILITY& cap);

  void SetCapabilityReturnCode(TW_UINT16 code) { returnCode_ = code; }

 private:
  Row& AddRow(TW_UINT16 id, std::unique_ptr<CGeneralContainer> container);

  std::map<TW_UINT16, Row> rows_;
  TW_UINT16 returnCode_ = 0;
};
