#include "net/packets/log/kv_log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/FileChannel.h>
#include <Poco/Format.h>
#include <Poco/FormattingChannel.h>
#include <Poco/PatternFormatter.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace kvg {
namespace {

constexpr std::size_t kLongestFileName = 1025;
const char* const kLoggerName = "KVLogger";

std::string Hex(KVERR code) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
  return text;
}

void Write(Poco::Logger& logger, Poco::Message::Priority priority, const std::string& text) {
  if (priority == Poco::Message::PRIO_ERROR) {
    logger.error(text);
  } else {
    logger.information(text);
  }
}

// The logger's one channel. A logging thread only queues its line; the writer thread of this channel formats it
// and writes it to the file chain that was in force when the line was logged, so that a chain replaced meanwhile
// lives on until its last line is out. Switching the log off is an empty chain.
//
// The writer is our own: the dependency's asynchronous channel restarts its thread at every close and open, and
// on a restarted thread its close joins without waking a writer that has not begun to wait yet, which hangs.
class CKVLogQueue final : public Poco::Channel {
 public:
  void log(const Poco::Message& message) override {
    if (!on_) return;  // A log switched off costs no lock.
    const std::lock_guard lock(lock_);
    if (!target_ || stopping_) return;
    if (!writer_.joinable()) writer_ = std::thread([this] { Run(); });
    lines_.push_back({target_, message});
    ready_.notify_one();
  }

  void SetTarget(Poco::AutoPtr<Poco::Channel> target) {
    Poco::AutoPtr<Poco::Channel> old;
    {
      const std::lock_guard lock(lock_);
      old = std::move(target_);
      target_ = std::move(target);
      on_ = !target_.isNull();
    }
  }

  bool HasTarget() const { return on_; }

  // Returns once every line queued before the call is written.
  void Drain() {
    std::unique_lock lock(lock_);
    const std::uint64_t owed = taken_ + lines_.size();
    drained_.wait(lock, [&] { return written_ >= owed; });
  }

  // Writes what is queued, ends the writer thread and lets go of the file chain; lines logged after it are dropped.
  void Stop() {
    std::thread writer;
    {
      const std::lock_guard lock(lock_);
      stopping_ = true;
      on_ = false;
      writer = std::move(writer_);
      ready_.notify_one();
    }
    if (writer.joinable()) writer.join();
    SetTarget({});
  }

 protected:
  ~CKVLogQueue() override { Stop(); }

 private:
  struct Line {
    Poco::AutoPtr<Poco::Channel> target;
    Poco::Message message;
  };

  void Run() {
    std::unique_lock lock(lock_);
    for (;;) {
      ready_.wait(lock, [&] { return !lines_.empty() || stopping_; });
      if (lines_.empty()) return;  // Stopped, and nothing is owed.
      Line line = std::move(lines_.front());
      lines_.pop_front();
      ++taken_;
      lock.unlock();
      try {
        line.target->log(line.message);
      } catch (...) {
        // A file that cannot be written loses the line; the operation that logged it goes on.
      }
      line.target.reset();
      lock.lock();
      ++written_;
      drained_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_, drained_;
  std::deque<Line> lines_;
  Poco::AutoPtr<Poco::Channel> target_;
  std::atomic<bool> on_{false};
  std::uint64_t taken_ = 0;    // Lines taken off the queue so far.
  std::uint64_t written_ = 0;  // Lines written (or lost) so far.
  bool stopping_ = false;
  std::thread writer_;  // Started with the first line that has somewhere to go.
};

// The library's logger and its channel, made on first use and kept until Release. Both are reached through a
// plain pointer, never through an object that static destruction could end: a thread may log while a program that
// carries the library statically exits.
struct CKVLibraryLog {
  Poco::Logger* logger = nullptr;
  Poco::AutoPtr<CKVLogQueue> queue;
};

std::mutex madeLock;
std::atomic<CKVLibraryLog*> current{nullptr};

CKVLibraryLog& Current() {
  if (CKVLibraryLog* log = current.load(std::memory_order_acquire)) return *log;
  const std::lock_guard lock(madeLock);
  if (CKVLibraryLog* log = current.load(std::memory_order_relaxed)) return *log;
  auto made = std::make_unique<CKVLibraryLog>();
  made->queue = new CKVLogQueue;
  made->logger = &Poco::Logger::get(kLoggerName);
  made->logger->setChannel(made->queue);
  made->logger->setLevel(Poco::Message::PRIO_INFORMATION);
  current.store(made.get(), std::memory_order_release);
  return *made.release();
}

CKVLogQueue& Queue() { return *Current().queue; }

// The failures of Enable, Disable and Flush as codes, each with its line on the channel of the moment.
KVERR Refusal(const char* operation) noexcept {
  try {
    try {
      throw;
    } catch (const Poco::InvalidArgumentException& failure) {
      CKVLog::Get().log(failure);
      return KVERR_INVALID_PARAM;
    } catch (const Poco::Exception& failure) {
      CKVLog::Get().log(failure);
      return KVERR_LOG_ERROR;
    } catch (const std::bad_alloc& failure) {
      LogError(operation, KVERR_NO_MEMORY, "%s", std::string(failure.what()));
      return KVERR_NO_MEMORY;
    } catch (const std::invalid_argument& failure) {
      LogError(operation, KVERR_INVALID_PARAM, "%s", std::string(failure.what()));
      return KVERR_INVALID_PARAM;
    } catch (const std::exception& failure) {
      LogError(operation, KVERR_LOG_ERROR, "%s", std::string(failure.what()));
      return KVERR_LOG_ERROR;
    } catch (...) {
      LogError(operation, KVERR_LOG_ERROR, "UNKNOWN EXCEPTION!");
      return KVERR_LOG_ERROR;
    }
  } catch (...) {
    return KVERR_LOG_ERROR;
  }
}

}  // namespace

Poco::Logger& CKVLog::Get() { return *Current().logger; }

void CKVLog::Release() {
  const std::lock_guard lock(madeLock);
  const std::unique_ptr<CKVLibraryLog> log(current.exchange(nullptr));
  if (!log) return;
  log->queue->Stop();
  // The logger lives in the dependency's registry, which may outlast this code: it must not keep our channel.
  Poco::Logger::destroy(kLoggerName);
}

KVERR CKVLog::Enable(Poco::Message::Priority priority, const std::string& fileName, int sizeKb) {
  if (fileName.size() > kLongestFileName) return KVERR_INVALID_PARAM;
  try {
    Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel(fileName));
    file->setProperty("rotation", std::to_string(sizeKb) + " K");
    file->setProperty("archive", "timestamp");
    file->setProperty("times", "local");
    file->setProperty("compress", "true");
    file->setProperty("purgeAge", "1 months");
    Poco::AutoPtr<Poco::PatternFormatter> pattern(new Poco::PatternFormatter("%Y/%m/%d %H:%M:%S.%i %P:%I %q:%t"));
    Poco::AutoPtr<Poco::FormattingChannel> formatting(new Poco::FormattingChannel(pattern, file));
    formatting->open();
    Queue().SetTarget(formatting);
    Get().setLevel(priority);
  } catch (...) {
    return Refusal("Enable");
  }
  return KVERR_SUCCESS;
}

KVERR CKVLog::Disable() {
  try {
    Queue().SetTarget({});
  } catch (...) {
    return Refusal("Disable");
  }
  return KVERR_SUCCESS;
}

KVERR CKVLog::Flush() {
  try {
    if (Queue().HasTarget()) Queue().Drain();
  } catch (...) {
    return Refusal("Flush");
  }
  return KVERR_SUCCESS;
}

CKVScopedLogFunc::CKVScopedLogFunc(std::string name, const KVERR& result, bool flush)
    : name_(std::move(name)), result_(result), flush_(flush) {
  if (CKVLog::Get().information()) CKVLog::Get().information(name_);
}

CKVScopedLogFunc::CKVScopedLogFunc(std::string name, const std::string& extra, const KVERR& result, bool flush)
    : name_(std::move(name)), result_(result), flush_(flush) {
  if (CKVLog::Get().information()) CKVLog::Get().information(name_ + extra);
}

CKVScopedLogFunc::~CKVScopedLogFunc() {
  try {
    if (CKVLog::Get().information()) CKVLog::Get().information(name_ + ":" + Hex(result_));
    if (flush_) CKVLog::Flush();
  } catch (...) {
    // A log that cannot be written must not end the operation.
  }
}

void _information_f1(Poco::Logger& logger, const std::string& format, const Poco::Any& a) {
  if (logger.information()) Write(logger, Poco::Message::PRIO_INFORMATION, Poco::format(format, a));
}
void _error_f2(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b));
}
void _error_f3(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c));
}
void _error_f4(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c, d));
}
void _error_f5(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d, const Poco::Any& e) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c, d, e));
}

void LogError(const char* operation, KVERR code, const std::string& message) {
  Poco::Logger& logger = CKVLog::Get();
  if (logger.error()) _error_f2(logger, "%s:%x " + message, std::string(operation), static_cast<unsigned>(code));
}

}  // namespace kvg
