// The negotiation of a capability, driven by its row in capabilities.h. The type of the value chooses the family.
#pragma once

#include <array>

#include "scan/iif/session.h"

namespace iif {

// Turns a value of the data source into one of the interface, or the other way. In a list, and on the way to the
// source, a value without a counterpart becomes 0.
using Translation = std::optional<std::uint32_t> (*)(std::uint32_t value);

constexpr std::optional<std::uint32_t> Same(std::uint32_t value) { return value; }

// What a read of one value makes of one without a counterpart. It succeeds all the same.
enum class Stranger { kZero, kLeftAlone, kReported /* and left alone */ };

struct Capability {
  TW_UINT16 id;
  Gate gate;
  std::array<TW_UINT16, 3> reads{MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT};  // For the first three CapOp.
  TW_UINT16 conType = 0;  // The answer to expect, where it is not the family's usual one.
  TW_UINT16 itemType = TWTY_UINT16;
  Translation read = Same, write = Same;
  Stranger stranger = Stranger::kZero;
  bool anyItemType = false;  // One value is the first 16 bits of the item, whatever type that claims.
  bool narrow = false;       // A `void*` points at 16 bits.
  bool setByValue = false;
  std::optional<IFError> noAnswer{};

  constexpr Capability(TW_UINT16 capability, Ops ops, Null null = Null::kUnreported)
      : id(capability), gate{ops, null} {}

 private:
  // Defined before its callers, or clang cannot use it in the constant expressions of capabilities.h.
  template <class T>
  constexpr Capability With(T Capability::*field, std::type_identity_t<T> value) const {
    Capability changed = *this;
    changed.*field = value;
    return changed;
  }

 public:
  constexpr Capability Reads(TW_UINT16 get, TW_UINT16 current, TW_UINT16 byDefault) const {
    return With(&Capability::reads, {get, current, byDefault});
  }
  constexpr Capability ReadsWith(TW_UINT16 msg) const { return Reads(msg, msg, msg); }
  constexpr Capability Expects(TW_UINT16 container) const { return With(&Capability::conType, container); }
  constexpr Capability Item(TW_UINT16 type) const { return With(&Capability::itemType, type); }
  constexpr Capability Values(Translation both) const { return Values(both, both); }
  constexpr Capability Values(Translation fromSource, Translation toSource) const {
    return With(&Capability::read, fromSource).With(&Capability::write, toSource);
  }
  constexpr Capability Others(Stranger rule) const { return With(&Capability::stranger, rule); }
  constexpr Capability AnyItemType() const { return With(&Capability::anyItemType, true); }
  constexpr Capability Narrow() const { return With(&Capability::narrow, true); }
  constexpr Capability SetByValue() const { return With(&Capability::setByValue, true); }
  constexpr Capability WithoutAnswer(IFError error) const { return With(&Capability::noAnswer, error); }
  // An earlier error stays in place when the operation succeeds.
  constexpr Capability KeepsError() const {
    return With(&Capability::gate, {gate.ops, gate.null, gate.refusal, false});
  }
};

bool Negotiate(Session& session, const Capability& cap, CapOp op, bool* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, std::uint16_t* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, std::uint32_t* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, std::int32_t* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, double* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, tag_EF_RANGE* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, tag_EF_FRECT* value);
bool Negotiate(Session& session, const Capability& cap, CapOp op, char* value);
// kGet hands out a list: a tag_EF_ARRAY for a capability that expects TWON_ARRAY and is not set by value.
bool Negotiate(Session& session, const Capability& cap, CapOp op, void* value);

// The steps of the above, without their gates, for the operations that combine them.
bool ReadReal(Session& session, TW_UINT16 id, TW_UINT16 conType, double& value);
bool ReadList(Session& session, const Capability& cap, Handle& list, std::size_t slack = 0);
bool WriteText(Session& session, const Capability& cap, const char* text);

// A new handle that holds `head`, `items` and `slack` zero bytes.
bool HandOut(Session& session, std::span<const std::byte> head, std::span<const std::byte> items, std::size_t slack,
             Handle& result);

// Builds a tag_EF_ENUMUINT32.
class ListBuilder {
 public:
  void Add(std::uint32_t item);
  std::uint32_t Size() const { return size_; }
  bool HandOut(Session& session, Handle& list, std::uint32_t current = 0, std::uint32_t byDefault = 0,
               std::size_t slack = 0);

 private:
  platform::OwnedHandle items_{platform::NewHandle(0)};
  std::uint32_t size_ = 0;
};

}  // namespace iif
