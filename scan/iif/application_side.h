// The interface object as a TWAIN application, which reaches its source through the source manager.
#pragma once

#include <new>

#include "scan/iif/session.h"

// DSM_Entry, after which the caller's resource file is current again.
TW_UINT16 WxDSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                      TW_MEMREF data);

namespace iif {

class ManagerConnection {
 public:
  explicit ManagerConnection(Session& session) : session_(session) {}

  // A step that fails leaves the state that was reached, and Close() goes back from there.
  bool Open(const TW_IDENTITY* source, TW_IDENTITY* application);
  void Close();

  TW_UINT16 ProcessEvent(TW_EVENT* event);
  TW_UINT16 CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

 private:
  TW_UINT16 CallDSMEntry(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  bool Manage(TW_UINT16 dat, TW_UINT16 msg, TW_IDENTITY* identity = nullptr);
  bool OpenDS(std::string_view productName);

  Session& session_;
  TW_IDENTITY* application_ = nullptr;
  std::optional<TW_IDENTITY> source_;  // While it is open.
};

template <class CIF>
class CIFApp final : public CIF {
 public:
  bool StartProc(void*, TW_IDENTITY* source, TW_IDENTITY* application, DSENTRYPROC) override {
    return connection_.Open(source, application);
  }
  bool EndProc() override {
    connection_.Close();
    return true;
  }
  TW_UINT16 ProcessEvent(TW_EVENT* event) override { return connection_.ProcessEvent(event); }
  TW_UINT16 CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override {
    return connection_.CallDSEntry(dg, dat, msg, data);
  }

 private:
  ManagerConnection connection_{this->session_};
};

// IFConnectIF, for either layout.
template <class CIF, class Layout>
bool Connect(bool asApplication, Layout*& last, Layout** out) {
  if (!out) return false;
  *out = last = asApplication ? new (std::nothrow) CIFApp<CIF> : new (std::nothrow) CIF;
  return last != nullptr;
}

}  // namespace iif
