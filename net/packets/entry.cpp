// The library's entry functions: one lock, one initialised flag, entry and exit lines, and no exception out.

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include <mutex>
#include <new>
#include <stdexcept>

#include "net/packets/api/kvg.h"
#include "net/packets/entry_frame.h"
#include "net/packets/log/kv_log.h"
#include "net/packets/model/packet_creator.h"
#include "net/packets/operation/operator.h"

namespace kvg {
namespace {

constexpr int kPoolThreads = 1024;
// How long the library's end waits for its workers: each leaves within one 50 ms poll of being cancelled, so
// only a callback that does not return can take longer.
constexpr std::chrono::seconds kWorkersEnd{10};

std::mutex& getLockPtr() {
  static std::mutex lock;
  return lock;
}

bool& getInitPtr() {
  static bool initialised = false;
  return initialised;
}

// Runs one locking entry function: entry line, lock, initialised check, work, exit line; every exception
// becomes a code. The work may set the code that the exit line shows apart from the one it returns.
template <class Work>
KVERR Frame(const char* name, bool flush, Work&& work) {
  KVERR shown = KVERR_ERROR;
  KVERR result = KVERR_ERROR;
  try {
    const CKVScopedLogFunc log(name, shown, flush);
    const std::lock_guard lock(getLockPtr());
    result = getInitPtr() ? work(shown) : KVERR_UNINITIALIZED;
    if (shown == KVERR_ERROR) shown = result;
  } catch (...) {
    result = TranslateCurrentException(name);
  }
  return result;
}

}  // namespace

KVERR TranslateCurrentException(const char* name) noexcept {
  KVERR result = KVERR_ERROR;
  const auto failed = [&](KVERR code, const std::string& text) {
    result = code;
    LogError(name, code, "%s", text);
  };
  try {
    try {
      throw;
    } catch (const Poco::InvalidArgumentException& failure) {
      CKVLog::Get().log(failure);
      result = KVERR_INVALID_PARAM;
    } catch (const Poco::Exception& failure) {
      CKVLog::Get().log(failure);
      result = KVERR_ERROR;
    } catch (const std::bad_alloc& failure) {
      failed(KVERR_NO_MEMORY, failure.what());
    } catch (const std::invalid_argument& failure) {
      failed(KVERR_INVALID_PARAM, failure.what());
    } catch (const std::exception& failure) {
      failed(KVERR_ERROR, failure.what());
    } catch (...) {
      failed(KVERR_ERROR, "UNKNOWN EXCEPTION!");
    }
  } catch (...) {
    // Writing the line failed as well; the code still stands.
  }
  return result;
}

KVERR Initialize(const std::string& definitions, KV_LOG_LEVEL level, const std::string& logFile, int logSizeKb) {
  KVERR result = KVERR_ERROR;
  try {
    const std::lock_guard lock(getLockPtr());
    const KVERR logged = level == KV_LOG_LEVEL_NONE
                             ? CKVLog::Disable()
                             : CKVLog::Enable(level == KV_LOG_LEVEL_DEBUG   ? Poco::Message::PRIO_DEBUG
                                              : level == KV_LOG_LEVEL_TRACE ? Poco::Message::PRIO_TRACE
                                                                            : Poco::Message::PRIO_ERROR,
                                              logFile, logSizeKb);
    if (logged != KVERR_SUCCESS) return logged;
    const CKVScopedLogFunc log("Initialize", result);
    if (getInitPtr()) return result = KVERR_INITIALIZED;
    if (const KVERR code = CKVOperatorConfig::Get().Initialize(definitions); code != KVERR_SUCCESS) {
      return result = code;
    }
    Poco::ThreadPool& pool = Poco::ThreadPool::defaultPool();
    if (pool.capacity() < kPoolThreads) pool.addCapacity(kPoolThreads - pool.capacity());
    getInitPtr() = true;
    result = KVERR_SUCCESS;
  } catch (const std::bad_alloc&) {
    result = KVERR_NO_MEMORY;
  } catch (...) {
    result = KVERR_ERROR;
  }
  return result;
}

// Running exchanges are cancelled and every worker is waited for before the registries go, so that no worker
// decodes with a codec that is being unloaded and no callback runs after the library has ended.
void Terminate() {
  Frame("Terminate", true, [](KVERR&) {
    CKVPacketOperator::CancelAll();
    CCallbackWorker::Get().Stop();
    CWorkerCount::Get().WaitIdle(kWorkersEnd);
    CKVOperatorConfig::Get().Terminate();
    Poco::ThreadPool::defaultPool().stopAll();
    getInitPtr() = false;
    return KVERR_SUCCESS;
  });
}

void Unload() {
  try {
    const std::lock_guard lock(getLockPtr());
    if (!getInitPtr()) CKVLog::Release();
  } catch (...) {
    // Nothing is left to report it to.
  }
}

KVERR CreatePacket(const std::string& name, IKVPacket*& packet) {
  return Frame("CreatePacket", false, [&](KVERR&) { return CKVPacketCreator::Get().Create(name, packet); });
}

KVERR CreatePacketFromBinary(const std::string& bytes, IKVPacket*& packet, KV_PRIVACY_MODE mode,
                             const std::string* key) {
  return Frame("CreatePacketFromBinary", false,
               [&](KVERR&) { return CKVPacketCreator::Get().CreateFromBinary(bytes, packet, mode, key); });
}

KVERR GetOption(const std::string& name, std::int32_t& value) {
  return CKVOperatorConfig::Get().GetOption(name, value);
}

KVERR SetOption(const std::string& name, std::int32_t value) { return CKVOperatorConfig::Get().SetOption(name, value); }

KVERR GetCommandFromKeyName(const std::string& keyName, const std::string& protocol, std::string& command) {
  return CKVPacketCreator::Get().GetCommandFromKeyName(keyName, protocol, command);
}

KVERR CreatePacketOperator(const std::string& address, IKVPacketOperator*& op, bool unicast) {
  return Frame("CreatePacketOperator", false, [&](KVERR&) {
    auto made = std::make_unique<CKVPacketOperator>();
    if (const KVERR code = made->Open(address, unicast); code != KVERR_SUCCESS) return code;
    op = made.release();
    return KVERR_SUCCESS;
  });
}

KVERR DeletePacketOperator(IKVPacketOperator* op) {
  return Frame("DeletePacketOperator", false, [&](KVERR&) {
    auto* ours = dynamic_cast<CKVPacketOperator*>(op);
    if (!ours) return KVERR_INVALID_PARAM;
    ours->Close();
    delete ours;
    return KVERR_SUCCESS;
  });
}

KVERR StartDiscovery(const std::string& name, KV_REPLY_CALLBACK callback, IKVPacketOperator*& op,
                     const std::string& address, void* user, const std::string* tagPrefix) {
  return Frame("StartDiscovery", false, [&](KVERR& shown) {
    std::int32_t interval = 0;
    if (const KVERR code = CKVOperatorConfig::Get().GetOption(OPERATION_DISOVER_RETRY_INTERVAL, interval);
        code != KVERR_SUCCESS) {
      return code;
    }
    auto made = std::make_unique<CKVPacketOperator>();
    if (const KVERR code = made->Open(address, false); code != KVERR_SUCCESS) {
      shown = code;  // The exit line tells why it could not open.
      return KVERR_PORT_OPEN;
    }
    IKVPacket* created = nullptr;
    if (const KVERR code = CKVPacketCreator::Get().Create(name, created); code != KVERR_SUCCESS) return code;
    const std::unique_ptr<IKVPacket> packet(created);
    std::string protocol;
    packet->GetProtocolName(protocol);
    if (protocol == "OlvexSLP" && tagPrefix) {
      std::string tags;
      packet->GetField("tag-list", tags);
      packet->SetField("tag-list", *tagPrefix + tags);
    }
    if (const KVERR code = made->SendRecvPacketAsync(*packet, callback, interval, user); code != KVERR_SUCCESS) {
      return code;
    }
    op = made.release();
    return KVERR_SUCCESS;
  });
}

// Nothing in the system stops a discovery this way (it cancels and deletes the operator), so this only checks.
KVERR StopDiscovery(IKVPacketOperator* op) {
  return Frame("StopDiscovery", false, [&](KVERR&) { return op ? KVERR_ERROR : KVERR_INVALID_PARAM; });
}

}  // namespace kvg
