#include "netsetup/modules/api/ovpc.h"

#include <algorithm>
#include <cstring>

#include "net/base/api/exception.h"
#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/subnet_info.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/ovpc_module.h"

namespace {

constexpr net::Module kUnit{"OVMDOVPC", "OVPC"};

bool Constant(COVModuleController* controller, COVModuleInstance* instance, const char* name, COVString& value) {
  COVModInstanceInfo* definition = instance->GetInstanceInfo();
  if (!controller || !definition) return false;
  return controller->GetConst(name, value, definition->GetModuleName(), definition->GetName());
}

}  // namespace

COVPC::COVPC(COVMDOVPC* factory) : factory_(factory) {}

void COVPC::DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) {}

void COVPC::Stop(COVModuleInstance*, COVModuleParamCollection*) { stop_ = true; }

COVProperty* COVPC::GetKeyProperty(COVTarget* target, const char* keyName, bool create) const {
  if (!target) return nullptr;
  const COVString path = factory_->GetKeyPropertyPath(keyName);
  if (path.GetLength() == 0) return nullptr;
  return target->GetRootProperty()->PathToProperty(path, create);
}

COVPCPacketFormat* COVPC::getPacketFormat(const COVString& key) const { return factory_->GetPacketFormat(key); }

void COVPC::getConsts(COVModuleInstance* instance, COVModuleParamCollection* params) {
  COVModuleController* controller = params->GetModuleController();
  COVString value;
  retry_ = 1;
  timeout_ = 10000;
  useSubnet_ = false;
  unicast_ = true;
  suffix_ = COVString();
  if (Constant(controller, instance, "retry", value)) retry_ = value.ToInt32(1);
  if (Constant(controller, instance, "timeout", value)) timeout_ = value.ToInt32(10000);
  if (Constant(controller, instance, "useSubnet", value)) useSubnet_ = value.ToBoolean(false);
  if (Constant(controller, instance, "unicast", value)) unicast_ = value.ToBoolean(true);
  if (Constant(controller, instance, "packetListSuffix", value)) suffix_ = value;
}

void COVPC::getParams(COVModuleParamCollection* params) {
  if (const COVModuleParam* retry = params->GetAt("retry")) retry_ = retry->ToInt32(1);
  if (const COVModuleParam* timeout = params->GetAt("timeout")) timeout_ = timeout->ToInt32(10000);
  SetEncryptionMode(0);
  SetEncryptionType(0);
  SetDeviceNumber(0);
  SetMACAddress(COVMACAddress());
  version_ = 0;
  COVTarget* target = params->GetTarget();
  if (!target) return;
  COVTargetLock lock(target);
  std::uint8_t versionCharacter = 0;
  if (const COVProperty* p = GetKeyProperty(target, "OVPCVersion", false)) versionCharacter = p->ToByte(0);
  if (const COVProperty* p = GetKeyProperty(target, "DeviceNumber", false)) SetDeviceNumber(p->ToByte(0));
  if (const COVProperty* p = GetKeyProperty(target, "EncryptionMode", false)) SetEncryptionMode(p->ToByte(0));
  if (const COVProperty* p = GetKeyProperty(target, "EncryptionType", false)) SetEncryptionType(p->ToByte(0));
  if (const COVProperty* p = GetKeyProperty(target, "MACAddress", false)) {
    const COVByteArray bytes = p->GetObjectValueType() == OV_VALUE_TYPE_BYTE_ARRAY ? p->ToByteArray() : COVByteArray();
    if (bytes.GetDataLength() == COVMACAddress::kSize) {
      SetMACAddress(COVMACAddress(bytes.GetBuffer()));
    } else {
      SetMACAddress(COVMACAddress(static_cast<const char*>(p->ToString())));
    }
  }
  version_ = factory_->ByteToVersion(versionCharacter);
}

void COVPC::CallMethod(COVModuleInstance* instance, COVModuleParamCollection* params) try {
  if (!instance || !params) net::Throw<EOVNullObjectException>(kUnit);
  getConsts(instance, params);
  getParams(params);
  COVString name;
  if (const COVModuleParam* listName = params->GetAt("packetListName")) name = listName->ToString();
  if (name.GetLength() == 0) name = params->GetMethodName();
  if (suffix_.GetLength() > 0) name += suffix_;
  COVPCPacketList* list = factory_->GetPacketList(name);
  if (!list) return;
  const COVString& method = params->GetMethodName();
  if (method == "Send") {
    Request(instance, params, list, false);
  } else if (method == "Request") {
    Request(instance, params, list, true);
  } else if (method == "Recv") {
    Recv(instance, params);
  } else {
    net::Throw<EOVUnsupportedException>(kUnit, static_cast<const char*>(method));
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVPC::Request(COVModuleInstance* instance, COVModuleParamCollection* params, COVPCPacketList* list,
                    bool waitForReplies) {
  COVModuleController* controller = params->GetModuleController();
  const bool progress = params->GetProgressListener() && controller;
  if (progress) {
    controller->PostCallbackProgress(instance, params, params->GetTarget(), "EVENT_START_PACKETLIST",
                                     list->GetFunctionCount());
  }
  std::int32_t done = 0;
  for (auto it = list->FunctionIterator(); !list->IsFunctionIteratorEnd(it); ++it) {
    COVPCFunction* function = *it;
    if (COVPCPacketFormat* format = getPacketFormat(function->GetKey())) {
      try {
        requestOneFunction(instance, params, list, function, format, waitForReplies);
      } catch (EOVTimeoutException* timeout) {
        if (function->IsOnTimeout()) throw;
        timeout->Destroy();
      }
    }
    ++done;
    if (progress)
      controller->PostCallbackProgress(instance, params, params->GetTarget(), "EVENT_DONE_ONE_PACKET", done);
  }
  if (progress) {
    controller->PostCallbackProgress(instance, params, params->GetTarget(), "EVENT_END_PACKETLIST",
                                     list->GetFunctionCount());
  }
}

void COVPC::requestOneFunction(COVModuleInstance* instance, COVModuleParamCollection* params, COVPCPacketList*,
                               COVPCFunction* function, COVPCPacketFormat* format, bool waitForReplies) {
  COVTarget* target = params->GetTarget();
  setFuctionStatus(target, format, false, 0);
  if (COVMDOVPC::CompareVersion(version_, format->GetVersion()) < 0) return;
  const char type = function->GetPacketType();
  COVPCPacketDataFormat* sendFormat = format->SearchSendDataFormat(factory_, version_, type);
  if (!sendFormat && type != 'P' && type != 'Q') return;
  COVModuleController* controller = params->GetModuleController();
  if (controller && !controller->ExecScript(function->GetCondition(), instance, params, nullptr)) return;
  request_.MakeHeader(this, function);
  const bool modified = sendFormat && sendFormat->MakePacket(this, function, &request_, target);
  request_.WriteDataLength();
  if ((type == 'S' || type == 'I') && !function->IsForceSetup() && !modified) return;
  COVPCPacket protectedCopy;
  const bool isProtected = request_.CheckEncrypt(this, format) != 0;
  if (isProtected) {
    static_cast<COVByteArray&>(protectedCopy) = request_;
    protectedCopy.AllocBuffer(COVPCPacket::kBufferSize);
    protectedCopy.Encrypts(this, format);
  }
  COVPCPacket& toSend = isProtected ? protectedCopy : request_;
  std::int32_t attempts = waitForReplies ? std::max(retry_, 1) : 1;
  COVModuleInstance* sub = instance->GetFirstSubInstance();
  if (!sub) return;
  while (true) {
    try {
      if (isProtected && function->IsSendUnencryption()) {
        sendPacketForSubInstance(params, sub, function, sendFormat, request_);
      }
      sendPacketForSubInstance(params, sub, function, sendFormat, toSend);
      if (waitForReplies) recvPacketWithTimeout(instance, params, function, format, sendFormat, request_);
      lastFormat_ = format;
      lastSendFormat_ = sendFormat;
      lastFunction_ = function;
      return;
    } catch (EOVTimeoutException* timeout) {
      if (--attempts <= 0) throw;
      timeout->Destroy();
    }
  }
}

void COVPC::sendPacketForSubInstance(COVModuleParamCollection* params, COVModuleInstance* sub, COVPCFunction*,
                                     COVPCPacketDataFormat*, COVPCPacket& packet) {
  COVModuleParamCollection* own = sub->GetParams();
  *own = *params;
  IOVStream* stream = sub->GetSendStream();
  if (!stream->IsOpen()) stream->Open(OPEN_MODE_WRITE);
  if (const COVModuleParam* to = own->GetAt("toAddress"); to && to->ToString().GetLength() == 0) {
    own->RemoveAt("toAddress");
  }
  COVModuleController* controller = params->GetModuleController();
  COVSubnetInfoList* subnets = controller ? controller->GetSubnetInfoList() : nullptr;
  if (useSubnet_ && subnets && subnets->GetCount() > 0) {
    for (auto it = subnets->Iterator(); !it.IsDone(); it.Next()) {
      own->GetParam("toAddress", true)->Set(it.Current()->GetSubnetBroadcastString());
      stream->Write(packet.GetBuffer(), packet.GetDataLength());
      stream->Flush();
    }
    return;
  }
  stream->Write(packet.GetBuffer(), packet.GetDataLength());
  stream->Flush();
}

void COVPC::recvPacketWithTimeout(COVModuleInstance* instance, COVModuleParamCollection* params,
                                  COVPCFunction* function, COVPCPacketFormat* format, COVPCPacketDataFormat* sendFormat,
                                  COVPCPacket& request) {
  COVModuleInstance* sub = instance->GetFirstSubInstance();
  if (!sub) return;
  reply_.Clear();
  reply_.SetDataLength(0);
  COVModuleParamCollection* own = sub->GetParams();
  *own = *params;
  IOVStream* stream = sub->GetRecvStream();
  COVStopWatch watch(timeout_);
  watch.Start();
  own->GetParam("retry", true)->Set(std::int32_t{1});
  COVTarget* target = params->GetTarget();
  while (true) {
    own->GetParam("timeout", true)->Set(watch.GetTimeout());
    reply_.Clear();
    const std::int32_t read = stream->Read(reply_.GetBuffer(), COVPCPacket::kBufferSize);
    reply_.SetDataLength(std::clamp(read, 0, COVPCPacket::kBufferSize));
    const std::int32_t verdict = checkAndExpandReplyData(target, reply_, request, function, format, sendFormat);
    setFuctionStatus(target, format, true, reply_.GetResult());
    sub->SetLastPacketStatus(static_cast<OVCM_PACKET_STATUS>(verdict <= 1 ? verdict : 2));
    if (verdict == 0 || verdict == 3) return;
    watch.Stop();
    if (watch.IsTimeout()) net::Throw<EOVTimeoutException>(kUnit);
  }
}

std::int32_t COVPC::checkAndExpandReplyData(COVTarget* target, COVPCPacket& reply, COVPCPacket& request,
                                            COVPCFunction* function, COVPCPacketFormat* format,
                                            COVPCPacketDataFormat* sendFormat) {
  if (!reply.CheckHeaderSize() || !reply.CheckProtocolID() || reply.GetPacketType() == 0 ||
      !reply.CheckReplyPacketType(request.GetPacketType()) || reply.GetDeviceType() != request.GetDeviceType() ||
      !reply.CheckFunction(request.GetFunction())) {
    return 1;
  }
  const std::uint16_t result = reply.GetResult();
  auto refuse = [&] {
    net::Throw<EOVErrorResultException>(
        kUnit, static_cast<const char*>(getExceptionProtocolName(reply.GetPacketType(), format)),
        static_cast<std::int32_t>(result));
  };
  COVPCPacketDataFormat* receiveFormat = nullptr;
  auto unprotectAndCheck = [&] {
    reply.Dencrypts(this, format);
    receiveFormat = format->SearchRecvDataFormat(factory_, version_, reply.GetResultBytes(),
                                                 static_cast<char>(reply.GetPacketType()));
    return checkMACAddress(reply, request, function, sendFormat, receiveFormat);
  };
  auto read = [&] {
    if (!receiveFormat && !unprotectAndCheck()) return 2;
    // A reply that holds fewer data bytes than its header counts, or that ends inside a field of its layout, was cut
    // on its way (a datagram comes whole or not at all): it is no answer, and the wait goes on for a whole one, so
    // that a request that gets none fails by its time-out. Its fields are first read without being stored, and the
    // target takes them only from a whole reply.
    if (!lengthAgrees(reply)) return 2;
    if (target && receiveFormat && !receiveFormat->IsWholePacket(function, &reply, target)) return 2;
    if (target) {
      if (receiveFormat) receiveFormat->ExpandPacket(this, function, &reply, target);
      if (function->IsSaveDeviceNumber()) {
        COVTargetLock lock(target);
        if (COVProperty* number = GetKeyProperty(target, "DeviceNumber", true)) number->Set(reply.GetDeviceNumber());
      }
    }
    return 0;
  };
  if (result >= 0xFF00) {
    if (!unicast_) {
      if (result != 0xFF01) return 2;
      if (!unprotectAndCheck()) return 2;
    }
    if (function->IsOnUnsupported()) refuse();
    return 3;
  }
  if (result >= 0xF000) {
    if (!unicast_) return 2;
    if (function->IsOnError()) refuse();
    return 3;
  }
  if (result >= 0x1000 && result <= 0xDFFF) {
    if (!unicast_ && !unprotectAndCheck()) return 2;
    if (function->IsErrorWithDataOK()) return read();
    if (function->IsOnErrorWithData()) refuse();
    return 3;
  }
  if (!unprotectAndCheck()) return 2;
  return read();
}

namespace {

// A search (function 0000 of packet type P: the discovery of 00, the cable-less probe of 07) names nobody: a MAC
// address among its data is a filter, not the device meant.
bool IsSearch(const COVPCFunction* function) {
  return function->GetPacketType() == 'P' && function->GetFunctionBytes()[0] == 0 &&
         function->GetFunctionBytes()[1] == 0;
}

}  // namespace

bool COVPC::lengthAgrees(const COVPCPacket& reply) {
  const std::int32_t held = reply.GetDataLength() - COVPCPacket::kHeaderSize;
  const std::int32_t counted = reply.ReadDataLength();
  return held >= counted;
}

bool COVPC::checkMACAddress(COVPCPacket& reply, COVPCPacket& request, const COVPCFunction* function,
                            COVPCPacketDataFormat* sendFormat, COVPCPacketDataFormat* receiveFormat) {
  if (!receiveFormat) return true;
  std::uint8_t expected[6];
  const std::int32_t o = sendFormat && !IsSearch(function) ? sendFormat->GetMACFieldOffset() : -1;
  if (o >= 0 && request.GetDataLength() >= o + 20) {
    std::memcpy(expected, request.GetDataBuffer(o, 6), 6);
  } else {
    if (GetMACAddress().IsEmpty()) return true;
    std::memcpy(expected, GetMACAddress().GetAddressBytes(), 6);
  }
  const std::int32_t p = receiveFormat->GetMACFieldOffset();
  if (p < 0) return true;
  if (reply.GetDataLength() < p + 20) return false;
  return std::memcmp(reply.GetDataBuffer(p, 6), expected, 6) == 0;
}

void COVPC::setFuctionStatus(COVTarget* target, COVPCPacketFormat* format, bool received, std::uint16_t result) {
  if (!target || !format || format->GetPropertyPath().GetLength() == 0) return;
  COVTargetLock lock(target);
  COVProperty* status = target->GetRootProperty()->PathToProperty(format->GetPropertyPath(), true);
  if (!status) return;
  if (received) {
    status->Set(result);
  } else {
    status->AllocValue(OV_VALUE_TYPE_EMPTY);
  }
}

COVString COVPC::getExceptionProtocolName(std::uint8_t packetType, const COVPCPacketFormat* format) {
  COVString name("OVPC");
  if (!format) return name;
  name += "(";
  name += format->GetDeviceType();
  name += "-";
  name += format->GetFunction();
  name += " ";
  const char letter[2] = {static_cast<char>(packetType - 0x20), 0};
  name += letter;
  name += ")";
  return name;
}

void COVPC::Recv(COVModuleInstance* instance, COVModuleParamCollection* params) {
  if (!lastFunction_) net::Throw<EOVTimeoutException>(kUnit);
  std::int32_t attempts = std::max(retry_, 1);
  while (true) {
    try {
      recvPacketWithTimeout(instance, params, lastFunction_, lastFormat_, lastSendFormat_, request_);
      return;
    } catch (EOVTimeoutException* timeout) {
      if (--attempts <= 0) throw;
      timeout->Destroy();
    }
  }
}
