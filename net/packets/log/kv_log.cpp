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
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace kvg {
namespace {

constexpr std::size_t kLongestFileName = 1025;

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

// The logger's one channel for the whole process. A logging thread only queues its line; the writer thread of
// this channel formats it and writes it to the file chain that was in force when the line was logged, so that a
// chain replaced meanwhile lives on until its last line is out. Switching the log off is an empty chain.
//
// The writer is our own: the dependency's asynchronous channel restarts its thread at every close and open, and
// on a restarted thread its close joins without waking a writer that has not begun to wait yet, which hangs.
class CKVLogQueue final : public Poco::Channel {
 public:
  static CKVLogQueue& Get() {
    // Never freed: lines may be logged by threads that outlive every static object.
    static CKVLogQueue* const queue = [] {
      auto* made = new CKVLogQueue;
      made->duplicate();
      return made;
    }();
    return *queue;
  }

  void log(const Poco::Message& message) override {
    if (!on_) return;  // A log switched off costs no lock.
    const std::lock_guard lock(lock_);
    if (!target_) return;
    if (!writer_) {
      writer_ = true;
      std::thread([this] { Run(); }).detach();
    }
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

 private:
  struct Line {
    Poco::AutoPtr<Poco::Channel> target;
    Poco::Message message;
  };

  void Run() {
    std::unique_lock lock(lock_);
    for (;;) {
      ready_.wait(lock, [&] { return !lines_.empty(); });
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
  bool writer_ = false;
};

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

Poco::Logger& CKVLog::Get() {
  static Poco::Logger& logger = []() -> Poco::Logger& {
    Poco::Logger& made = Poco::Logger::get("KVLogger");
    made.setChannel(Poco::AutoPtr<Poco::Channel>(&CKVLogQueue::Get(), true));
    made.setLevel(Poco::Message::PRIO_INFORMATION);
    return made;
  }();
  return logger;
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
    Get();
    CKVLogQueue::Get().SetTarget(formatting);
    Get().setLevel(priority);
  } catch (...) {
    return Refusal("Enable");
  }
  return KVERR_SUCCESS;
}

KVERR CKVLog::Disable() {
  try {
    Get();
    CKVLogQueue::Get().SetTarget({});
  } catch (...) {
    return Refusal("Disable");
  }
  return KVERR_SUCCESS;
}

KVERR CKVLog::Flush() {
  try {
    Get();
    if (CKVLogQueue::Get().HasTarget()) CKVLogQueue::Get().Drain();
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
