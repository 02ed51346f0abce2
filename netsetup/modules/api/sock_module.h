// The socket module: a module instance's UDP or TCP sockets, offered to other instances as one stream. A write goes
// out from every open socket; a read hands on one received datagram and publishes its sender in the target.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <optional>

#include "net/base/api/byte_array.h"
#include "net/base/api/lock.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/stream.h"
#include "net/base/api/thread.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/base/api/socket.h"
#include "netsetup/engine/api/module.h"

enum _OV_SOCKET_MODE : std::int32_t {
  OV_SOCKET_MODE_SINGLE = 0,
  OV_SOCKET_MODE_MULTI = 1,
  OV_SOCKET_MODE_MULTI_SELECT = 2,
};

struct _OVMDSOCK_PACKET_INFO {
  COVSocketAddress sender;
  COVSocket* socket = nullptr;
  COVByteArray data;
};

class COVSock;

class COVMDSock : public COVModule {
 protected:
  void onInitialize(COVModuleParamCollection* params) override;
  void onTerminate(COVModuleParamCollection* params) override;
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* worker) override;
};

class COVSockRecvThread : public COVThread {
 public:
  COVSockRecvThread(_OV_SOCKET_MODE mode, COVSock* owner, COVSocket* socket, std::int32_t waitInterval,
                    std::int32_t bufferSize);
  ~COVSockRecvThread() override;
  void OnThread(void* argument) override;

 private:
  _OV_SOCKET_MODE mode_;
  COVSock* owner_;
  std::int32_t waitInterval_;
  _OVMDSOCK_PACKET_INFO packet_;
};

class COVSock : public IOVModInstanceIF, public IOVStream {
 public:
  // The most packets the queue keeps; those that come while it is full are dropped.
  static constexpr std::size_t kQueueLimit = 1024;

  COVSock();
  ~COVSock() override;

  // The module instance's side.
  void CreateInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  IOVStream* GetSendStream() override { return this; }
  IOVStream* GetRecvStream() override { return this; }
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void SetLastPacketStatus(OVCM_PACKET_STATUS status) override;

  // The stream's side.
  COVString GetClassName() const override { return "COVSock"; }
  const char* GetStreamType() const override { return "Socket"; }
  void Open(_OV_OPEN_MODES mode) override;
  bool IsOpen() const override { return open_; }
  bool IsStop() const { return stop_; }
  void Close() override;
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;
  void Write(const std::uint8_t* data, std::int32_t length) override;
  void Flush() override {}
  void Seek(std::int32_t) override {}
  std::int32_t GetDataLength() override { return 0; }
  void Clear() override {}

  void pushPacket(const _OVMDSOCK_PACKET_INFO& packet);

 private:
  void getConsts();
  void getParams(COVModuleParamCollection* params);
  void setProperties(const COVSocketAddress& from);
  void setBindAddress(const COVSocketAddress& address);
  void clearBindAddress();
  // Reads on `copy`, a copy of the listed `socket`, which only names the socket that answered.
  std::int32_t readSingle(std::uint8_t* buffer, std::int32_t size, COVSocket& copy, COVSocket* socket);
  std::int32_t readMulti(std::uint8_t* buffer, std::int32_t size);
  void waitRecv(COVSocket* socket, std::int32_t timeout);
  std::int32_t popPacket(std::uint8_t* buffer, std::int32_t size);
  void startRecvThreads(std::int32_t bufferSize, const std::list<COVSocket*>& sockets);
  void clearRecvThreads();
  bool retryScript(const char* name, std::int32_t code);
  void pause();
  void takeBackSender();
  COVProperty* targetProperty(const COVString& path, bool create);

  COVModuleController* controller_ = nullptr;
  COVModuleInstance* instance_ = nullptr;
  COVModuleParamCollection* params_ = nullptr;
  std::list<COVSocket*> sockets_;
  std::atomic<bool> open_ = false;  // Read without the socket lock by a read that may meet a stop.
  _OV_PROTOCOLS protocol_ = OV_PROTOCOL_UDP;
  std::int32_t castType_ = 0;
  _OV_SOCKET_MODE mode_ = OV_SOCKET_MODE_SINGLE;
  std::int32_t ttl_ = 128;
  std::int32_t ttlInEffect_ = 128;
  COVString bindAddressPath_;
  COVString bindAddress_;
  COVString toAddressPath_;
  COVString toAddress_;
  COVString toPortPath_;
  std::int32_t toPortInEffect_ = 0;
  std::int32_t toPort_ = 0;
  COVSocketAddress destination_;
  COVString fromAddressPath_;
  COVString fromPortPath_;
  std::int32_t port_ = 0;
  std::int32_t timeoutInEffect_ = 10000;
  std::int32_t retryInEffect_ = 1;
  std::int32_t timeout_ = 10000;
  std::int32_t retry_ = 1;
  std::int32_t recvInterval_ = 100;
  COVSemaphore packets_;
  std::deque<_OVMDSOCK_PACKET_INFO> queue_;
  COVThreadSync queueLock_;
  bool threadsStarted_ = false;
  std::list<COVSockRecvThread*> threads_;
  COVThreadSync threadLock_;
  COVThreadSync socketLock_;
  // Which socket answered last; compared, never followed. Set by reads, cleared by a Close on another thread.
  std::atomic<COVSocket*> current_ = nullptr;
  // What the sender properties held before the last packet read published its own sender, so that a packet that the
  // reader then finds to be no answer of its device does not leave its sender there (see SetLastPacketStatus).
  struct SenderBefore {
    std::optional<COVString> address;
    std::optional<std::int32_t> port;
    COVString published;
  };
  std::optional<SenderBefore> lastSender_;
  std::atomic<bool> stop_ = false;
  std::int32_t errorRetryCountInEffect_ = 5;
  std::int32_t errorRetryIntervalInEffect_ = 200;
  std::int32_t errorRetryCount_ = 5;
  std::int32_t errorRetryInterval_ = 200;
};
