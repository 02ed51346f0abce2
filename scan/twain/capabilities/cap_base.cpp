/*
 * Routes a capability message to its row: the row's tests run first, then its handler, which
 * unless replaced passes the message to the row's container. A return code set during one request
 * is cleared when the next one starts.
 */
#include "scan/twain/capabilities/cap_base.h"

#include <numeric>

Condition CCapBase::ControlCapability(TW_UINT16 msg, TW_CAPABILITY& cap) {
  returnCode_ = 0;
  const auto found = rows_.find(cap.Cap);
  if (found == rows_.end()) return TWCC_BADCAP;
  const Row& row = found->second;
  if (row.unavailable_) return row.unavailable_;
  if (!(row.accepted_ & MessageBit(msg))) return row.refusal_;
  return (this->*row.handler_)(msg, cap);
}

Condition CCapBase::DoCapOperation(TW_UINT16 msg, TW_CAPABILITY& cap) {
  CGeneralContainer& container = *RowOf(cap.Cap).container_;
  switch (msg) {
    case MSG_GET: return container.CapGet(cap);
    case MSG_GETCURRENT: return container.CapGetCurrent(cap);
    case MSG_GETDEFAULT: return container.CapGetDefault(cap);
    case MSG_SET: return container.CapSet(cap);
    case MSG_RESET: return container.CapReset();
    default: return TWCC_BADPROTOCOL;
  }
}

CEnumUint16 CCapBase::Levels(TW_UINT16 count, std::size_t index) {
  std::vector<TW_UINT16> values(count);
  std::iota(values.begin(), values.end(), 0);
  return CEnumUint16(std::move(values), index);
}

CCapBase::Row& CCapBase::AddRow(TW_UINT16 id, std::unique_ptr<CGeneralContainer> container) {
  // Adding an id again replaces its whole row, tests and handler included. The reference survives
  // later additions, since map nodes do not move.
  Row& row = rows_[id] = Row();
  row.container_ = std::move(container);
  return row;
}
