/*
 * Runs functions on threads of their own and provides counting semaphores. Task::Start puts a
 * State on the heap, and its thread calls State::Run, which sets the thread's id and stop token,
 * runs the body and then stores the status under the mutex. Semaphore::Wait takes the token of the
 * task it is called in through CurrentStopToken. A Task without a State behaves like one that has
 * ended.
 */
#include "platform/core/api/tasks.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/core/waiting.h"

namespace platform {
namespace {

// Counts from 1, since 0 means "no id" in currentId and Task::Id.
TaskId NewTaskId() {
  static std::atomic<TaskId> last = 0;
  return ++last;
}

thread_local TaskId currentId = 0;
thread_local const std::stop_token* currentStop = nullptr;

// An exception that left the thread's function would end the whole process.
OSStatus RunCatching(const std::function<OSStatus()>& body) try { return body(); } catch (...) {
  return kTaskAborted;
}

}  // namespace

TaskId CurrentTaskId() {
  if (currentId == 0) currentId = NewTaskId();
  return currentId;
}

std::stop_token CurrentStopToken() { return currentStop ? *currentStop : std::stop_token(); }

bool StopRequested() { return currentStop && currentStop->stop_requested(); }

struct Task::State {
  void Run(const std::stop_token& stop, const std::function<OSStatus()>& body) {
    currentId = id;
    currentStop = &stop;
    const OSStatus result = RunCatching(body);
    // The token belongs to the thread function's parameter, so the pointer must not outlast this
    // call.
    currentStop = nullptr;

    const std::lock_guard lock(mutex);
    status = result;
    ended.notify_all();
  }

  const TaskId id = NewTaskId();
  std::mutex mutex;
  std::condition_variable_any ended;
  std::optional<OSStatus> status;
  std::jthread thread;  // Last, so that it is joined while the rest is still there.
};

Task::Task() = default;
Task::Task(Task&&) noexcept = default;
Task& Task::operator=(Task&&) noexcept = default;
Task::~Task() = default;

Task Task::Start(std::function<OSStatus()> body) try {
  Task task;
  task.state_ = std::make_unique<State>();
  State* state = task.state_.get();
  // Captures the State and not the Task, because the State's address stays the same when the Task
  // is moved.
  state->thread = std::jthread([state, body = std::move(body)](std::stop_token stop) { state->Run(stop, body); });
  return task;
} catch (const std::exception&) {
  // An Id() of 0 marks the failed start; ExitStatus() gives kNoErr here too.
  return {};
}

TaskId Task::Id() const { return state_ ? state_->id : 0; }

bool Task::IsRunning() const {
  if (!state_) return false;
  const std::lock_guard lock(state_->mutex);
  return !state_->status;
}

bool Task::WaitForEnd(Duration timeout) const {
  if (!state_) return true;
  std::unique_lock lock(state_->mutex);
  return WaitFor(state_->ended, lock, {}, timeout, [&] { return state_->status.has_value(); });
}

OSStatus Task::ExitStatus() const {
  if (!state_) return kNoErr;
  const std::lock_guard lock(state_->mutex);
  // Also kNoErr while the task still runs, so ask IsRunning or WaitForEnd first.
  return state_->status.value_or(kNoErr);
}

void Task::RequestStop() {
  if (state_) state_->thread.request_stop();
}

// Drops the status with the State, so read ExitStatus before. A task must not stop itself, as a
// thread cannot join itself.
void Task::Stop() {
  if (!state_) return;
  RequestStop();
  state_->thread.join();
  state_.reset();
}

struct Semaphore::State {
  std::uint32_t maximum;
  std::uint32_t count;
  std::mutex mutex;
  std::condition_variable_any signalled;
};

Semaphore::Semaphore(std::uint32_t maximum, std::uint32_t initial)
    : state_(new State{maximum, std::min(initial, maximum)}) {}

Semaphore::~Semaphore() = default;

bool Semaphore::Wait(Duration timeout) {
  std::unique_lock lock(state_->mutex);
  if (!WaitFor(state_->signalled, lock, CurrentStopToken(), timeout, [&] { return state_->count > 0; })) return false;
  --state_->count;
  return true;
}

bool Semaphore::Signal() {
  const std::lock_guard lock(state_->mutex);
  if (state_->count == state_->maximum) return false;
  ++state_->count;
  // Every waiter wakes, but each checks the count under the mutex, so one signal lets one through.
  state_->signalled.notify_all();
  return true;
}

}  // namespace platform
