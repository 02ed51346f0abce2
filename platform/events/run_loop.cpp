#include "platform/events/api/run_loop.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/core/api/descriptor.h"

namespace platform {
namespace {

using Callback = std::function<void()>;

GMainContext* ContextOfThisThread() {
  struct Unref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
  };
  // Qt's threads name their context, and a host's main loop runs on the default one. Other threads have none.
  const bool hasOne = g_main_context_get_thread_default() || gettid() == getpid();
  thread_local const std::unique_ptr<GMainContext, Unref> context(hasOne ? g_main_context_ref_thread_default()
                                                                         : g_main_context_new());
  return context.get();
}

// A watch's callback, and what the thread that attached it did before, reach the thread that dispatches it under
// GLib's own lock of the context. The thread checker cannot see that lock, so the hand-over is said once more in our
// own code: the main loop may be made on any thread and then run on the main one.
struct Watched {
  explicit Watched(Callback onReadable) : callback(std::move(onReadable)) {}
  Callback callback;
  std::atomic<bool> attached{false};
};

// GLib keeps the callback alive while it runs, so it may destroy its own source.
GSource* Watch(int descriptor, Callback onReadable, GMainContext* context = ContextOfThisThread()) {
  const GUnixFDSourceFunc call = [](int, GIOCondition, void* data) noexcept -> gboolean {
    auto& watched = *static_cast<Watched*>(data);
    static_cast<void>(watched.attached.load(std::memory_order_acquire));
    watched.callback();
    return G_SOURCE_CONTINUE;
  };
  GSource* source = g_unix_fd_source_new(descriptor, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
  auto* watched = new Watched(std::move(onReadable));
  g_source_set_callback(source, G_SOURCE_FUNC(call), watched, [](void* data) { delete static_cast<Watched*>(data); });
  watched->attached.store(true, std::memory_order_release);
  g_source_attach(source, context);
  return source;
}

void Remove(GSource* source) {
  g_source_destroy(source);
  g_source_unref(source);
}

// False when the event or timer descriptor had not been signalled.
bool Consume(int descriptor) {
  eventfd_t count = 0;
  return eventfd_read(descriptor, &count) == 0;
}

timespec RealTimespec(Duration duration) {
  const Duration real = RealDuration(duration);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(real);
  return {.tv_sec = seconds.count(), .tv_nsec = (real - seconds).count()};
}

// GLib is only ever called on the loop's own thread; other threads reach it through the descriptor.
class ThreadLoop final : public RunLoop {
 public:
  void Open(GMainContext* context) {
    source_ = Watch(
        wake_.Get(), [this] { RunPosted(); }, context);
    g_source_set_can_recurse(source_, true);
  }
  void Close() { Remove(source_); }

  void Post(Callback task) override {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    eventfd_write(wake_.Get(), 1);
  }

  void RunOnce(Duration timeout) override {
    const int milliseconds = RealMilliseconds(timeout);
    GSource* alarm = milliseconds > 0 ? g_timeout_source_new(milliseconds) : nullptr;
    if (alarm) {
      g_source_set_callback(
          alarm, [](void*) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
      g_source_attach(alarm, ContextOfThisThread());
    }
    g_main_context_iteration(ContextOfThisThread(), milliseconds != 0);
    if (alarm) Remove(alarm);
  }

 private:
  // One task for each turn of the loop: a task that posts another starves nothing, and one that runs a loop finds
  // the later ones still waiting.
  void RunPosted() {
    Callback task;
    {
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      if (tasks_.empty()) Consume(wake_.Get());
    }
    task();
  }

  const Descriptor wake_{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  GSource* source_ = nullptr;
  std::mutex mutex_;
  std::deque<Callback> tasks_;
};

}  // namespace

std::shared_ptr<RunLoop> RunLoop::Main() {
  // The main thread's context is GLib's default one, and attaching to a context is safe from any thread. The loop
  // is never closed: other threads may post to it while the process ends.
  static const auto& loop = *new std::shared_ptr<ThreadLoop>([] {
    auto made = std::make_shared<ThreadLoop>();
    made->Open(g_main_context_default());
    return made;
  }());
  return loop;
}

std::shared_ptr<RunLoop> RunLoop::Current() {
  if (gettid() == getpid()) return Main();
  thread_local const struct Owner {
    Owner() { loop->Open(ContextOfThisThread()); }
    ~Owner() { loop->Close(); }
    std::shared_ptr<ThreadLoop> loop = std::make_shared<ThreadLoop>();
  } owner;
  return owner.loop;
}

bool RunLoop::RunUntil(const std::function<bool()>& done, Duration timeout) {
  const Deadline deadline(timeout);
  while (!done()) {
    RunOnce(deadline.Remaining());
    if (deadline.Passed()) return done();
  }
  return true;
}

void RunLoop::RunFor(Duration duration) {
  RunUntil([] { return false; }, duration);
}

FileWatch::FileWatch(int descriptor, Callback onReadable) : source_(Watch(descriptor, std::move(onReadable))) {}

FileWatch::~FileWatch() { Remove(static_cast<GSource*>(source_)); }

struct Timer::State {
  explicit State(Callback onFire)
      : watch(timer.Get(), [descriptor = timer.Get(), onFire = std::move(onFire)] {
          if (Consume(descriptor)) onFire();
        }) {}

  Descriptor timer{timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)};
  FileWatch watch;
};

Timer::Timer(Duration delay, Duration interval, Callback onFire) : state_(std::make_unique<State>(std::move(onFire))) {
  itimerspec times{.it_interval = RealTimespec(interval), .it_value = RealTimespec(std::max(delay, Duration::zero()))};
  // A time of zero would stop the timer.
  times.it_value.tv_nsec = std::max(times.it_value.tv_nsec, 1L);
  timerfd_settime(state_->timer.Get(), 0, &times, nullptr);
}

Timer::~Timer() = default;

}  // namespace platform
