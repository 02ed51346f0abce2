// The command sets for a scanner on the network. They keep the scan logic of the local sets, and differ where a
// network scan server answers otherwise: the identity must name this model, capture and release have a 10-byte
// reply, and events and keep-alives are the server's.
#pragma once

#include "scan/driver/commands/ext_scan_cmd_thread.h"
#include "scan/driver/commands/std_scan_cmd.h"
#include "scan/driver/network/net_link.h"

namespace PMDD {

// The event and keep-alive requests that both network sets serve through their client.
class NetEvents {
 public:
  explicit NetEvents(NetLink& link, CErrorHandler& error) : netLink_(link), error_(error) {}

  bool Get(std::uint16_t kind, void* event);
  bool Set(std::uint16_t kind, void* value);

 private:
  NetLink& netLink_;
  CErrorHandler& error_;
};

// Extended commands, each page read by the scan task.
class NetExtScanCmdThread final : public ExtScanCmdThread {
 public:
  NetExtScanCmdThread(const Model& model, std::unique_ptr<NetLink> link);
  ~NetExtScanCmdThread() override;

  bool GetEventStatus(std::uint16_t kind, void* event) override;
  bool SetEventStatus(std::uint16_t kind, void* value) override;
  void SetClientTimeout(std::uint32_t seconds) { netLink_.Client().SetClientTimeout(seconds); }

 protected:
  std::optional<std::uint8_t> AskForAccess(Command command) override;
  bool RefreshAreas() override { return ReadIdentity(); }
  bool IsOnNetwork() const override { return true; }
  bool IsCommunicationErr() override;

 private:
  NetLink& netLink_;
  NetEvents events_;
};

// Standard commands, read on the caller's thread.
class NetStdScanCmd final : public StdScanCmd {
 public:
  NetStdScanCmd(const Model& model, std::unique_ptr<NetLink> link);

  bool GetEventStatus(std::uint16_t kind, void* event) override { return events_.Get(kind, event); }
  bool SetEventStatus(std::uint16_t kind, void* value) override { return events_.Set(kind, value); }
  void SetClientTimeout(std::uint32_t seconds) { netLink_.Client().SetClientTimeout(seconds); }

 protected:
  bool GetScannerInquiry() override;
  std::optional<std::uint8_t> AskForAccess(Command command) override;
  bool StartScanningProcess() override;
  // The modes stay as the model's description has them.
  bool DerivesUIModes() const override { return false; }

 private:
  NetLink& netLink_;
  NetEvents events_;
};

// Whether an error word says that the scanner cannot be reached.
bool IsCommunicationErr(std::uint32_t error);

}  // namespace PMDD
