/*
 * Reads and checks what a host sends for the containers whose rules go beyond a plain one-value
 * item. Each setter works on a local copy or a checked read, so a refusal leaves the current value
 * alone.
 */
#include "scan/twain/capabilities/containers.h"

Condition COneValueAddress::CapSet(const TW_CAPABILITY& cap) {
  if (COneValueBase::CapSet(cap) == TWCC_SUCCESS) return TWCC_SUCCESS;

  // Half an address can only be the null one.
  TW_UINT32 narrow = 0;
  if (const Condition failed = COneValueUint32::GetValue(cap, narrow)) return failed;
  // A null restores the default, which is itself null unless Init or SetDefaultValue has changed
  // it.
  return narrow == 0 ? CapReset() : TWCC_BADVALUE;
}

Condition CEnumUint16::GetValue(const TW_CAPABILITY& cap, TW_UINT16& value) {
  const auto item = HostContainer(cap).Selected<TW_UINT16>(TWTY_UINT16);
  if (!item) return TWCC_BADVALUE;
  value = *item;
  return TWCC_SUCCESS;
}

Condition CEnumUint16::CapSet(const TW_CAPABILITY& cap) {
  TW_UINT16 value = 0;
  if (const Condition failed = GetValue(cap, value)) return failed;
  // The host's list may not be longer than this one: against three items, a list of four is
  // refused even if its selected value is known.
  if (cap.ConType == TWON_ENUMERATION && HostContainer(cap).Count(sizeof value) > Size()) return TWCC_BADVALUE;
  return SetCurrentValue(value);
}

String32 CEnumStr32::MakeItem(std::string_view text) {
  TW_STR32 field;
  twain::SetText(field, text);
  return std::to_array(field);
}

Condition CEnumStr32::CapSet(const TW_CAPABILITY& cap) {
  auto item = HostContainer(cap).Selected<String32>(TWTY_STR32);
  if (!item || item->front() >= item->size()) return TWCC_BADVALUE;
  // Items compare over their full width, so leftovers behind the text would make equal names
  // differ. A length of 5 clears from index 6 on.
  std::fill(item->begin() + 1 + item->front(), item->end(), 0);

  // An application may name a halftone of another model; that keeps the current one and is no error.
  const Condition found = SetCurrentValue(*item);
  return cap.ConType == TWON_ONEVALUE ? TWCC_SUCCESS : found;
}

CRangeFix32::CRangeFix32(double min, double max, double step, double initial)
    : COneValueFix32(twain::ToFix32(initial)),
      min_(twain::ToFix32(min)),
      max_(twain::ToFix32(max)),
      step_(twain::ToFix32(step)) {}

Condition CRangeFix32::CapGet(TW_CAPABILITY& cap) const {
  const TW_FIX32 fields[] = {min_, max_, step_, GetDefaultValue(), GetCurrentValue()};
  return Answer(cap, TWON_RANGE, TWTY_FIX32, {}, std::as_bytes(std::span(fields)));
}

Condition CRangeFix32::CapSet(const TW_CAPABILITY& cap) {
  if (cap.ConType != TWON_ONEVALUE) return TWCC_BADVALUE;
  TW_FIX32 value{};
  if (const Condition failed = GetValue(cap, value)) return failed;
  // The inherited setter would take any TW_FIX32, so the bounds are tested here; both belong to
  // the range.
  if (twain::ToFloat(value) < GetMinValue() || twain::ToFloat(value) > GetMaxValue()) return TWCC_BADVALUE;
  SetCurrentValue(value);
  return TWCC_SUCCESS;
}
