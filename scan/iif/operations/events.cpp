// Events, which a source that is open but not enabled takes through the maker's DAT_OLEVENT.
#include "scan/iif/operations/composite.h"

namespace iif {

TW_UINT16 CapEvent(Session& session, TW_UINT16 msg, CapOp op, tag_EF_EVENT* event) {
  if (!session.Admit({kSet}, op, event)) return TWRC_FAILURE;
  if (session.state >= State::kSourceEnabled) return TWRC_NOTDSEVENT;
  TW_EVENT copy = *event;
  const TW_UINT16 result = session.Call(DG_CONTROL, DAT_OLEVENT, msg, &copy);
  if (result == TWRC_DSEVENT) *event = copy;
  return result == TWRC_DSEVENT || result == TWRC_NOTDSEVENT ? result : TWRC_FAILURE;
}

bool CapProcessEvent(Session& session, tag_EF_EVENT* event) {
  session.ClearError();
  if (!event) return false;
  TW_EVENT copy = *event;
  if (!session.Control(DAT_OLEVENT, MSG_PROCESSEVENT, &copy)) return false;
  *event = copy;
  return true;
}

}  // namespace iif
