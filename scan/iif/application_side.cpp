#include "scan/iif/application_side.h"

#include "platform/core/api/resources.h"
#include "scan/iif/operations/composite.h"

TW_UINT16 WxDSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data) {
  const platform::ResFileGuard callersResources;
  return DSM_Entry(origin, dest, dg, dat, msg, data);
}

namespace iif {

bool ManagerConnection::Open(const TW_IDENTITY* source, TW_IDENTITY* application) {
  Close();
  if (!application) return false;
  application_ = application;

  // The source manager is linked, so there is nothing to load.
  session_.state = State::kManagerLoaded;
  if (!Manage(DAT_PARENT, MSG_OPENDSM)) return session_.Fail(kIFRefused);
  session_.state = State::kManagerOpen;
  if (!source || !OpenDS(twain::Text(source->ProductName))) return session_.Fail(kIFRefused);
  session_.state = State::kSourceOpen;
  return true;
}

bool ManagerConnection::OpenDS(std::string_view productName) {
  TW_IDENTITY candidate{};
  for (TW_UINT16 msg = MSG_GETFIRST; Manage(DAT_IDENTITY, msg, &candidate); msg = MSG_GETNEXT) {
    if (twain::Text(candidate.ProductName) != productName) continue;
    if (!Manage(DAT_IDENTITY, MSG_OPENDS, &candidate)) return false;
    source_ = candidate;
    return true;
  }
  return false;
}

void ManagerConnection::Close() {
  if (source_) Manage(DAT_IDENTITY, MSG_CLOSEDS, &*source_);
  source_.reset();
  if (session_.state >= State::kManagerOpen) Manage(DAT_PARENT, MSG_CLOSEDSM);
  session_.state = State::kNothingLoaded;
  session_.ClearError();
}

TW_UINT16 ManagerConnection::ProcessEvent(TW_EVENT* event) {
  if (session_.state >= State::kSourceEnabled) return session_.Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, event);
  return session_.state == State::kSourceOpen ? CapEvent(session_, MSG_PROCESSEVENT, CapOp::kSet, event)
                                              : TWRC_NOTDSEVENT;
}

TW_UINT16 ManagerConnection::CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return CallDSMEntry(source_ ? &*source_ : nullptr, dg, dat, msg, data);
}

bool ManagerConnection::Manage(TW_UINT16 dat, TW_UINT16 msg, TW_IDENTITY* identity) {
  return CallDSMEntry(nullptr, DG_CONTROL, dat, msg, identity) == TWRC_SUCCESS;
}

TW_UINT16 ManagerConnection::CallDSMEntry(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                          TW_MEMREF data) {
  return session_.SetLastError(WxDSM_Entry(application_, dest, dg, dat, msg, data));
}

}  // namespace iif
