// The configuration protocol's worker: runs a packet list over its socket sub-instance, pairs and checks the
// replies, and stores what they carry in the device's properties.
#pragma once

#include "netsetup/engine/api/module.h"
#include "netsetup/modules/api/ovpc_definitions.h"
#include "netsetup/modules/api/ovpc_packet.h"

class COVMDOVPC;

class COVPC : public IOVModInstanceIF, public COVPCKeys {
 public:
  explicit COVPC(COVMDOVPC* factory);

  void DestroyInstance(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) override;
  void Stop(COVModuleInstance* instance, COVModuleParamCollection* params) override;

  virtual void Request(COVModuleInstance* instance, COVModuleParamCollection* params, COVPCPacketList* list,
                       bool waitForReplies);
  virtual void Recv(COVModuleInstance* instance, COVModuleParamCollection* params);
  virtual bool IsUseSubnet() const { return useSubnet_; }
  virtual std::int32_t GetRetry() const { return retry_; }
  virtual std::int32_t GetTimeout() const { return timeout_; }
  virtual COVPCPacket& GetSendPacket() { return request_; }
  virtual COVPCPacket& GetRecvPacket() { return reply_; }
  virtual std::int32_t GetVersion() const { return version_; }
  virtual bool IsUnicast() const { return unicast_; }
  COVProperty* GetKeyProperty(COVTarget* target, const char* keyName, bool create) const override;

  // 0 accepted, 1 not a reply to the request, 2 a reply that does not count (another device's, a broadcast error, or
  // one cut short, of which nothing is stored), 3 a reply that ends the function.
  virtual std::int32_t checkAndExpandReplyData(COVTarget* target, COVPCPacket& reply, COVPCPacket& request,
                                               COVPCFunction* function, COVPCPacketFormat* format,
                                               COVPCPacketDataFormat* sendFormat);
  static COVString getExceptionProtocolName(std::uint8_t packetType, const COVPCPacketFormat* format);

 protected:
  virtual void getConsts(COVModuleInstance* instance, COVModuleParamCollection* params);
  virtual void getParams(COVModuleParamCollection* params);
  virtual void requestOneFunction(COVModuleInstance* instance, COVModuleParamCollection* params, COVPCPacketList* list,
                                  COVPCFunction* function, COVPCPacketFormat* format, bool waitForReplies);
  virtual void sendPacketForSubInstance(COVModuleParamCollection* params, COVModuleInstance* sub,
                                        COVPCFunction* function, COVPCPacketDataFormat* sendFormat,
                                        COVPCPacket& packet);
  virtual void recvPacketWithTimeout(COVModuleInstance* instance, COVModuleParamCollection* params,
                                     COVPCFunction* function, COVPCPacketFormat* format,
                                     COVPCPacketDataFormat* sendFormat, COVPCPacket& request);
  virtual COVPCPacketFormat* getPacketFormat(const COVString& key) const;
  // Whether the datagram holds at least the data bytes that its header counts.
  static bool lengthAgrees(const COVPCPacket& reply);
  bool checkMACAddress(COVPCPacket& reply, COVPCPacket& request, const COVPCFunction* function,
                       COVPCPacketDataFormat* sendFormat, COVPCPacketDataFormat* receiveFormat);
  void setFuctionStatus(COVTarget* target, COVPCPacketFormat* format, bool received, std::uint16_t result);

 private:
  std::int32_t version_ = 0;
  COVPCPacket request_;
  COVPCPacket reply_;
  bool useSubnet_ = false;
  std::int32_t retry_ = 1;
  std::int32_t timeout_ = 10000;
  bool unicast_ = true;
  COVString suffix_;
  bool stop_ = false;
  COVPCPacketFormat* lastFormat_ = nullptr;
  COVPCPacketDataFormat* lastSendFormat_ = nullptr;
  COVPCFunction* lastFunction_ = nullptr;
  COVMDOVPC* factory_;
};
