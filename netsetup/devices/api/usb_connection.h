// The configuration service of a printer on USB: over the IEEE 1284.4 service "OLVEX-XCTRL" (CUSBConnection), or,
// for a printer without 1284.4, in OVD4 frames on its raw line (CUSBConnectionNonD4). The USB driver wrapper makes
// one per printer found and owns them until its next RemoveConnections.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "net/base/api/lock.h"
#include "net/base/api/thread.h"
#include "netsetup/devices/api/ocss.h"
#include "netsetup/devices/api/usb_io_handler.h"
#include "netsetup/engine/api/target.h"

class COVXmlElement;

inline constexpr char kOCSSUSBServiceName[] = "OLVEX-XCTRL";

// A connection of the service that is also an engine target, so that a record and the USB probe can hold it and lock
// it. Abort, from any thread, ends the exchange in progress, whose next transfer fails, so that a stop need not wait
// out a 30-second read; the binding then closes the connection as after any failure.
class IOVECMUSBConnectionIF : public IOCSSConnectionIF, public COVTarget {
 public:
  COVString GetConnectionName() override { return ocss::kUSBBinding; }
  COVString GetWSAToHostName() override { return COVString(""); }
  void Destroy() override { delete this; }
  virtual COVString GetModelName() = 0;
};

class CUSBConnection : public IOVECMUSBConnectionIF {
 public:
  CUSBConnection(const char* id, const char* model, const char* address, std::shared_ptr<CIOHandlerNS> handler);
  ~CUSBConnection() override;

  COVString GetConnectionID() override { return id_; }
  COVString GetModelName() override { return model_; }
  _OVECM_RESULT Open() override;
  _OVECM_RESULT Close() override;
  _OVECM_RESULT Write(const unsigned char* data, int length, int& written, bool last) override;
  _OVECM_RESULT Read(unsigned char* buffer, int size, int& got, bool& end) override;
  void Abort() override;

 protected:
  const COVString& Address() const { return address_; }
  CIOHandlerNS& Handler() const { return *handler_; }

 private:
  COVString id_;
  COVString model_;
  COVString address_;
  std::shared_ptr<CIOHandlerNS> handler_;
  std::atomic<usbrelay::Channel> channel_ = nullptr;
};

class CUSBConnectionNonD4 : public CUSBConnection {
 public:
  static constexpr std::uint8_t kChannelByte = 0x21;
  static constexpr int kReadBufferSize = 2048;

  enum State : std::int32_t { kClosed = 0, kIdle = 1, kSending = 2, kReceiving = 3 };

  CUSBConnectionNonD4(const char* id, const char* model, const char* address, std::shared_ptr<CIOHandlerNS> handler,
                      std::int32_t dummyLength);

  _OVECM_RESULT Open() override;
  _OVECM_RESULT Close() override;
  _OVECM_RESULT Write(const unsigned char* data, int length, int& written, bool last) override;
  _OVECM_RESULT Read(unsigned char* buffer, int size, int& got, bool& end) override;
  void Abort() override;

  virtual _OVECM_RESULT OpenLM();
  virtual _OVECM_RESULT CloseLM();
  virtual _OVECM_RESULT WriteLM(const unsigned char* data, int size, int timeout);
  virtual _OVECM_RESULT ReadLM(unsigned char* buffer, int size, int& got, int timeout);
  virtual _OVECM_RESULT WriteOlvexNotD4Command();
  virtual _OVECM_RESULT WriteDummyData();
  virtual _OVECM_RESULT WriteData(const unsigned char* data, int length, int& written, bool last);

  State GetState() const { return state_; }
  std::int32_t GetDummyLength() const { return dummyLength_; }

 private:
  _OVECM_RESULT fillReadBuffer();

  std::atomic<bool> lineOpen_ = false;  // also read by Abort
  std::int32_t dummyLength_;
  State state_ = kClosed;
  std::uint8_t channelByte_ = kChannelByte;
  std::array<unsigned char, kReadBufferSize + 16> buffer_{};
  std::int32_t buffered_ = 0;
  std::int32_t position_ = 0;
  std::int32_t frameLength_ = 0;
  std::int32_t frameConsumed_ = 0;
  bool final_ = false;
};

class IOVECMUSBDriverWrapperIF {
 public:
  virtual _OVECM_RESULT Initialize(const COVXmlElement* configuration) = 0;
  virtual void Terminate() = 0;
  // Empties `ids`, makes a connection for every printer that speaks the configuration service, and lists their ids.
  virtual _OVECM_RESULT CreateConnections(std::list<COVString>& ids, COVThread* thread) = 0;
  virtual IOVECMUSBConnectionIF* GetConnection(const char* id) = 0;
  virtual void RemoveConnections() = 0;
  virtual ~IOVECMUSBDriverWrapperIF() = default;
};

class CUSBDriverWrapper : public IOVECMUSBDriverWrapperIF, public COVLockableObject {
 public:
  // How a printer's device id says it can be reached.
  enum CommandKind : std::int32_t { kNone = 0, kD4 = 1, kNonD4 = 2, kPrinterLanguagesOnly = 3 };

  CUSBDriverWrapper() = default;
  CUSBDriverWrapper(const CUSBDriverWrapper&) = delete;
  CUSBDriverWrapper& operator=(const CUSBDriverWrapper&) = delete;
  ~CUSBDriverWrapper() override;

  // 0, 18 when the program's plug-ins hold no UsbRelay.plugin, 16 when it cannot be held. A second call keeps what
  // the first made.
  _OVECM_RESULT Initialize(const COVXmlElement* configuration) override;
  // Gives up the plug-in and deletes the connections.
  void Terminate() override;
  _OVECM_RESULT CreateConnections(std::list<COVString>& ids, COVThread* thread) override;
  IOVECMUSBConnectionIF* GetConnection(const char* id) override;
  void RemoveConnections() override;

  // Where the plug-in is looked for: the main bundle's Contents/PlugIns.
  static COVString PlugInPath();
  static std::uint32_t purseDDSSection(const char* deviceId);
  static CommandKind purseCmdSection(const char* deviceId);

 private:
  std::shared_ptr<CIOHandlerNS> handler_;
  std::vector<IOVECMUSBConnectionIF*> connections_;
};
