#include "netsetup/modules/api/sock_module.h"

#include <algorithm>
#include <optional>

#include "net/base/api/exception.h"
#include "net/base/api/stop_watch.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/base/api/script.h"
#include "netsetup/engine/api/module_controller.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/worker_factory.h"

namespace {

constexpr net::Module kFactory{"OVMDSock", "OVMDSock"};
constexpr net::Module kUnit{"OVMDSock", "OVSock"};
constexpr std::int32_t kErrorNoRoute = 65;

}  // namespace

void COVMDSock::onInitialize(COVModuleParamCollection*) { COVSocket::Initialize(); }

void COVMDSock::onTerminate(COVModuleParamCollection*) { COVSocket::Terminate(); }

IOVModInstanceIF* COVMDSock::onNew() { return NewWorker<COVSock>(kFactory); }

void COVMDSock::onDelete(IOVModInstanceIF* worker) { DeleteWorker(worker, kFactory); }

COVSockRecvThread::COVSockRecvThread(_OV_SOCKET_MODE mode, COVSock* owner, COVSocket* socket, std::int32_t waitInterval,
                                     std::int32_t bufferSize)
    : mode_(mode), owner_(owner), waitInterval_(waitInterval) {
  packet_.socket = socket;
  packet_.data.AllocBuffer(std::max(bufferSize, 1));
}

COVSockRecvThread::~COVSockRecvThread() { End(); }

void COVSockRecvThread::OnThread(void*) {
  const std::int32_t size = packet_.data.GetBufferSize();
  while (!IsRequestEnd()) {
    try {
      packet_.socket->WaitRecv(waitInterval_, nullptr);
      packet_.data.Clear();
      packet_.data.SetDataLength(0);
      const std::int32_t n = packet_.socket->GetProtocol() == OV_PROTOCOL_TCP
                                 ? packet_.socket->Recv(packet_.data.GetBuffer(), size)
                                 : packet_.socket->RecvFrom(packet_.data.GetBuffer(), size, &packet_.sender);
      packet_.data.SetDataLength(std::clamp(n, 0, size));
      owner_->pushPacket(packet_);
    } catch (EOVTimeoutException* late) {
      late->Destroy();
    } catch (EOVException* failure) {
      failure->Destroy();  // A closed or failing socket ends the thread.
      return;
    }
  }
}

COVSock::COVSock() { packets_.Create(2147483647, 0); }

COVSock::~COVSock() {
  clearRecvThreads();
  for (COVSocket* socket : sockets_) delete socket;
}

void COVSock::CreateInstance(COVModuleInstance* instance, COVModuleParamCollection* params) try {
  instance_ = instance;
  params_ = params;
  controller_ = params ? params->GetModuleController() : nullptr;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::DestroyInstance(COVModuleInstance*, COVModuleParamCollection*) try { Close(); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::CallMethod(COVModuleInstance*, COVModuleParamCollection*) {
  net::Throw<EOVUnsupportedException>(
      kUnit, "void COVSock::CallMethod(COVModuleInstance* pInstance, COVModuleParamCollection* pParams)");
}

void COVSock::Stop(COVModuleInstance*, COVModuleParamCollection*) try {
  stop_ = true;
  Close();
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::getConsts() {
  ttl_ = 128;
  errorRetryCount_ = 5;
  errorRetryInterval_ = 200;
  COVModInstanceInfo* definition = instance_ ? instance_->GetInstanceInfo() : nullptr;
  if (!controller_ || !definition) return;
  auto constant = [&](const char* name, COVString& value) {
    return controller_->GetConst(name, value, definition->GetModuleName(), definition->GetName());
  };
  COVString value;
  if (constant("socketMode", value)) {
    if (value.CompareNoCase("single") == 0) mode_ = OV_SOCKET_MODE_SINGLE;
    if (value.CompareNoCase("multi") == 0) mode_ = OV_SOCKET_MODE_MULTI;
    if (value.CompareNoCase("multiSelect") == 0) mode_ = OV_SOCKET_MODE_MULTI_SELECT;
  }
  if (constant("recvInterval", value)) recvInterval_ = value.ToInt32(0);
  if (constant("protocol", value)) {
    if (value.CompareNoCase("udp") == 0) protocol_ = OV_PROTOCOL_UDP;
    if (value.CompareNoCase("tcp") == 0) protocol_ = OV_PROTOCOL_TCP;
    if (value.CompareNoCase("ipx") == 0) protocol_ = OV_PROTOCOL_IPX;
  }
  if (constant("castType", value)) {
    if (value.CompareNoCase("unicast") == 0) castType_ = 0;
    if (value.CompareNoCase("broadcast") == 0) castType_ = 1;
    if (value.CompareNoCase("multicast") == 0) castType_ = 2;
  }
  if (constant(castType_ == 2 ? "TTL_MULTI" : "TTL", value)) ttl_ = value.ToInt32(0);
  if (constant("Error_65_RetryCount", value)) errorRetryCount_ = value.ToInt32(0);
  if (constant("Error_65_RetryInterval", value)) errorRetryInterval_ = value.ToInt32(0);
  if (constant("bindAddress", value)) bindAddress_ = value;
  if (constant("bindAddressPath", value)) bindAddressPath_ = value;
  if (constant("toAddressPath", value)) toAddressPath_ = value;
  if (constant("toPortPath", value)) toPortPath_ = value;
  if (constant("toAddress", value)) toAddress_ = value;
  if (constant("toPort", value)) toPort_ = value.ToInt32(0);
  if (constant("fromAddressPath", value)) fromAddressPath_ = value;
  if (constant("fromPortPath", value)) fromPortPath_ = value;
  if (constant("port", value)) port_ = value.ToInt32(0);
  if (constant("timeout", value)) timeout_ = value.ToInt32(0);
  if (constant("retry", value)) retry_ = value.ToInt32(0);
}

COVProperty* COVSock::targetProperty(const COVString& path, bool create) {
  COVTarget* target = params_ ? params_->GetTarget() : nullptr;
  if (!target || path.GetLength() == 0) return nullptr;
  return target->GetRootProperty()->PathToProperty(path, create);
}

void COVSock::getParams(COVModuleParamCollection* params) {
  auto number = [&](const char* name, std::int32_t fallback) {
    const COVModuleParam* param = params ? params->GetAt(name) : nullptr;
    return param ? param->ToInt32(fallback) : fallback;
  };
  auto text = [&](const char* name) {
    const COVModuleParam* param = params ? params->GetAt(name) : nullptr;
    return param ? param->ToString() : COVString();
  };
  timeoutInEffect_ = number("timeout", timeout_);
  retryInEffect_ = number("retry", retry_);
  errorRetryCountInEffect_ = number("Error_65_RetryCount", errorRetryCount_);
  errorRetryIntervalInEffect_ = number("Error_65_RetryInterval", errorRetryInterval_);
  if (castType_ == 2) ttlInEffect_ = number("TTL_MULTI", ttl_);
  COVTarget* target = params ? params->GetTarget() : nullptr;
  COVTargetLock lock(target);
  if (params && params->GetAt("toPort")) {
    toPortInEffect_ = number("toPort", toPort_);
  } else if (const COVProperty* port = targetProperty(toPortPath_, false)) {
    toPortInEffect_ = port->ToInt32(0);
  } else {
    toPortInEffect_ = toPort_;
  }
  COVString bind = text("bindAddress");
  if (bind.GetLength() == 0) {
    if (const COVProperty* p = targetProperty(bindAddressPath_, false)) bind = p->ToString();
  }
  if (bind.GetLength() > 0) bindAddress_ = bind;
  COVString to = text("toAddress");
  if (to.GetLength() == 0) {
    if (const COVProperty* p = targetProperty(toAddressPath_, false)) to = p->ToString();
  }
  if (to.GetLength() == 0) to = toAddress_;
  destination_.SetAddressInfo(protocol_, to, toPortInEffect_);
}

bool COVSock::retryScript(const char* name, std::int32_t code) {
  if (!controller_) return false;
  COVScriptParams frame;
  frame.Add()->Set(code);
  return controller_->ExecScript(name, instance_, params_, &frame);
}

void COVSock::pause() {
  for (int i = 0; i < 5; ++i) {
    COVThread::Sleep(errorRetryIntervalInEffect_);
    if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
  }
}

void COVSock::Open(_OV_OPEN_MODES) try {
  // The target's properties are read before the socket list is locked: the reader's verdict takes the two locks
  // the other way round.
  if (open_) {
    getParams(params_);
    return;
  }
  getConsts();
  getParams(params_);
  if (mode_ == OV_SOCKET_MODE_MULTI_SELECT) {
    clearBindAddress();
    bindAddress_ = COVString();
  }
  net::ScopedLock lock(socketLock_);
  if (open_) return;
  threadsStarted_ = false;
  std::list<COVSocketAddress> addresses;
  if (mode_ == OV_SOCKET_MODE_SINGLE) {
    COVSocketAddress any;
    any.SetAddressInfo(protocol_, "", 0);
    if (bindAddress_.GetLength() > 0) any.SetAddressInfo(protocol_, bindAddress_, port_);
    addresses.push_back(any);
  } else {
    COVSocketAddress::GetAddressList(addresses);
  }
  std::int32_t remaining = errorRetryCountInEffect_;
  while (true) {
    bool retry = false;
    for (COVSocketAddress& address : addresses) {
      COVSocket* socket = nullptr;
      try {
        if (protocol_ == OV_PROTOCOL_IPX) net::Throw<EOVCommunicationException>(kUnit, EAFNOSUPPORT, "ipx");
        socket = new COVSocket;
        socket->Open(protocol_, protocol_ == OV_PROTOCOL_UDP ? 65536 : 0, 0);
        address.SetProtocol(protocol_);
        socket->Bind(&address);
        if (castType_ == 1) socket->SetBroadcast(ttl_, true);
        if (castType_ == 2) socket->SetMulticast(ttlInEffect_, address.GetAddress());
        // A device that drops the first packet would hold the caller for the system's minutes of retries: the
        // connect has the time that a read has.
        if (protocol_ == OV_PROTOCOL_TCP && timeoutInEffect_ > 0) socket->Connect(&destination_, timeoutInEffect_);
        if (protocol_ == OV_PROTOCOL_TCP && timeoutInEffect_ <= 0) socket->Connect(&destination_);
        sockets_.push_back(socket);
      } catch (EOVCommunicationException* failure) {
        if (retryScript("IsRetryForOpenError", failure->GetSystemErrorCode())) retry = true;
        failure->Destroy();
        delete socket;
      } catch (...) {
        delete socket;
        throw;
      }
    }
    if (!sockets_.empty()) open_ = true;
    if (!retry) return;
    if (--remaining <= 0) net::Throw<EOVOpenException>(kUnit, "COVSock", kErrorNoRoute);
    pause();
    Close();
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::Close() try {
  // The sockets leave the list at once, closed: a read that comes now finds none, and a read that started receive
  // threads on them did so under this lock, before, so that the threads are ended below before the sockets go.
  std::list<COVSocket*> closing;
  {
    net::ScopedLock lock(socketLock_);
    current_ = nullptr;
    closing.swap(sockets_);
    for (COVSocket* socket : closing) {
      try {
        socket->Close();
      } catch (EOVException* ignored) {
        ignored->Destroy();
      }
    }
    open_ = false;
  }
  packets_.Post();
  bool threads = false;
  {
    net::ScopedLock lock(threadLock_);
    threads = !threads_.empty();
  }
  if (threads) clearRecvThreads();
  {
    // What the closed sockets received and nobody read belongs to the exchange that ended with them.
    net::ScopedLock lock(queueLock_);
    queue_.clear();
  }
  net::ScopedLock lock(socketLock_);
  for (COVSocket* socket : closing) delete socket;
  threadsStarted_ = false;
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::SetLastPacketStatus(OVCM_PACKET_STATUS status) try {
  COVTargetLock target(params_ ? params_->GetTarget() : nullptr);
  if (status != 0) takeBackSender();
  lastSender_.reset();
  if (mode_ != OV_SOCKET_MODE_MULTI_SELECT || status != 0 || !current_) return;
  net::ScopedLock lock(socketLock_);
  for (COVSocket* socket : sockets_) {
    try {
      if (socket == current_) {
        setBindAddress(socket->GetBindAddress());
      } else {
        socket->Close();
      }
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

// Every datagram goes to the reader with its sender, whatever address and port it came from: a device may answer
// from another port or from a second address of its own, and it is the reader that judges a reply by what it says
// (its pairing with the request, the MAC address where the layout carries one). A reply it passes over has its
// sender taken back (takeBackSender).
void COVSock::setProperties(const COVSocketAddress& from) {
  if (protocol_ != OV_PROTOCOL_UDP) return;
  COVTargetLock lock(params_ ? params_->GetTarget() : nullptr);
  SenderBefore before{.published = from.GetAddress()};
  if (const COVProperty* address = targetProperty(fromAddressPath_, false)) before.address = address->ToString();
  if (const COVProperty* port = targetProperty(fromPortPath_, false)) before.port = port->ToInt32(0);
  if (COVProperty* address = targetProperty(fromAddressPath_, true)) address->Set(before.published);
  if (COVProperty* port = targetProperty(fromPortPath_, true)) port->Set(static_cast<std::int32_t>(from.GetPort()));
  lastSender_ = std::move(before);
}

// A request sent to all is answered by every device that hears it, and the reader passes over those of the others.
// Their senders must not stay published: the record would then take another device's address for its own, and the
// next request to its one device would go there. Runs under the target's lock; a sender that something else has
// published since stays.
void COVSock::takeBackSender() {
  if (!lastSender_) return;
  COVProperty* address = targetProperty(fromAddressPath_, false);
  if (!address || address->ToString() != lastSender_->published) return;
  if (lastSender_->address) {
    address->Set(*lastSender_->address);
  } else {
    address->Clear();
  }
  if (COVProperty* port = targetProperty(fromPortPath_, false)) {
    if (lastSender_->port) {
      port->Set(*lastSender_->port);
    } else {
      port->Clear();
    }
  }
}

void COVSock::setBindAddress(const COVSocketAddress& address) {
  if (COVProperty* bind = targetProperty(bindAddressPath_, true)) bind->Set(address);
}

void COVSock::clearBindAddress() {
  COVTargetLock lock(params_ ? params_->GetTarget() : nullptr);
  if (COVProperty* bind = targetProperty(bindAddressPath_, false)) bind->Clear();
}

void COVSock::Write(const std::uint8_t* data, std::int32_t length) try {
  if (!open_) net::Throw<EOVOpenException>(kUnit, "COVSock", 0);
  if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
  getParams(params_);
  net::ScopedLock lock(socketLock_);
  for (COVSocket* socket : sockets_) {
    std::int32_t remaining = errorRetryCountInEffect_;
    while (socket->IsOpen()) {
      try {
        if (protocol_ == OV_PROTOCOL_TCP) {
          socket->Send(data, length);
        } else {
          socket->SendTo(data, length, &destination_);
        }
        break;
      } catch (EOVCommunicationException* failure) {
        if (stop_) {
          failure->Destroy();
          net::Throw<EOVStopFunctionException>(kUnit);
        }
        if (!retryScript("IsRetryForWriteError", failure->GetSystemErrorCode()) || --remaining <= 0) throw;
        failure->Destroy();
        pause();
      }
    }
  }
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

std::int32_t COVSock::Read(std::uint8_t* buffer, std::int32_t size) try {
  if (!open_) net::Throw<EOVOpenException>(kUnit, "COVSock", 0);
  if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
  getParams(params_);
  // Which sockets are read, and the receive threads that read several, are settled under the socket lock, which
  // Close takes to unlist the sockets before it ends those threads and deletes the sockets: a thread is never handed
  // a socket that a Close has taken, and a read after a Close finds nothing open. A direct read waits on a copy,
  // which shares the socket's opening, so that closing the listed one wakes it and the descriptor stays ours until
  // the read has let go of it.
  std::optional<COVSocket> single;
  COVSocket* answering = nullptr;
  {
    net::ScopedLock lock(socketLock_);
    std::list<COVSocket*> open;
    for (COVSocket* socket : sockets_) {
      if (socket->IsOpen()) open.push_back(socket);
    }
    if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
    if (open.empty()) net::Throw<EOVOpenException>(kUnit, "COVSock", 0);
    bool threads = false;
    {
      net::ScopedLock held(threadLock_);
      threads = !threads_.empty();
    }
    if (open.size() == 1 && !threads) {
      single.emplace(*open.front());
      answering = open.front();
    } else if (!threadsStarted_) {
      threadsStarted_ = true;
      startRecvThreads(size, open);
    }
  }
  if (single) return readSingle(buffer, size, *single, answering);
  return readMulti(buffer, size);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVSock::waitRecv(COVSocket* socket, std::int32_t timeout) {
  std::int32_t remaining = retryInEffect_;
  while (true) {
    try {
      if (socket) {
        socket->WaitRecv(std::max(timeout, 0), nullptr);
      } else {
        packets_.Wait(std::max(timeout, 0));
      }
      if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
      return;
    } catch (EOVTimeoutException* late) {
      if (stop_) {
        late->Destroy();
        net::Throw<EOVStopFunctionException>(kUnit);
      }
      if (retryInEffect_ != 0 && --remaining == 0) throw;
      late->Destroy();
    }
  }
}

std::int32_t COVSock::readSingle(std::uint8_t* buffer, std::int32_t size, COVSocket& copy, COVSocket* socket) {
  try {
    if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
    COVStopWatch watch(timeoutInEffect_);
    watch.Start();
    while (true) {
      waitRecv(&copy, watch.GetTimeout());
      COVSocketAddress sender;
      std::int32_t n = 0;
      if (protocol_ == OV_PROTOCOL_TCP) {
        n = copy.Recv(buffer, size);
      } else {
        try {
          n = copy.RecvFrom(buffer, size, &sender);
        } catch (EOVTimeoutException* none) {
          // An empty datagram, which anyone may send: passed over, and the wait goes on for what time is left.
          none->Destroy();
          watch.Stop();
          if (watch.IsTimeout()) net::Throw<EOVTimeoutException>(kUnit);
          continue;
        }
      }
      if (mode_ == OV_SOCKET_MODE_MULTI_SELECT) current_ = socket;
      setProperties(sender);
      return n;
    }
  } catch (EOVCommunicationException* failure) {
    if (stop_) {
      failure->Destroy();
      net::Throw<EOVStopFunctionException>(kUnit);
    }
    throw;
  }
}

std::int32_t COVSock::readMulti(std::uint8_t* buffer, std::int32_t size) {
  if (stop_) net::Throw<EOVStopFunctionException>(kUnit);
  waitRecv(nullptr, timeoutInEffect_);
  return popPacket(buffer, size);
}

std::int32_t COVSock::popPacket(std::uint8_t* buffer, std::int32_t size) {
  net::ScopedLock lock(queueLock_);
  while (!queue_.empty()) {
    _OVMDSOCK_PACKET_INFO packet = std::move(queue_.front());
    queue_.pop_front();
    const std::int32_t length = std::min(packet.data.GetDataLength(), std::max(size, 0));
    if (length > 0) std::copy_n(packet.data.GetBuffer(), length, buffer);
    current_ = packet.socket;
    setProperties(packet.sender);
    return length;
  }
  return 0;
}

void COVSock::pushPacket(const _OVMDSOCK_PACKET_INFO& packet) {
  net::ScopedLock lock(queueLock_);
  // A full queue takes nothing more until a read makes room: a flood that follows a device's answer must not push
  // out that answer, which came first.
  if (queue_.size() >= kQueueLimit) return;
  queue_.push_back(packet);
  packets_.Post();
}

void COVSock::startRecvThreads(std::int32_t bufferSize, const std::list<COVSocket*>& sockets) {
  net::ScopedLock lock(threadLock_);
  const std::int32_t wait = std::max(std::min(recvInterval_, timeoutInEffect_), 1);
  for (COVSocket* socket : sockets) {
    auto* thread = new COVSockRecvThread(mode_, this, socket, wait, bufferSize);
    threads_.push_back(thread);
    thread->Start(nullptr);
  }
}

void COVSock::clearRecvThreads() {
  net::ScopedLock lock(threadLock_);
  for (COVSockRecvThread* thread : threads_) {
    thread->End();
    delete thread;
  }
  threads_.clear();
}
