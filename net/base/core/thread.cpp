#include "net/base/api/thread.h"

#include <utility>

#include "net/base/api/exception.h"
#include "platform/core/api/clock.h"

namespace {

constexpr net::Module kThread{"OVStd", "OVThread"};
constexpr net::Module kController{"OVStd", "OVThreadController"};

using Share = std::shared_ptr<COVThreadController>;

}  // namespace

COVThreadController::~COVThreadController() {
  if (joinable_) pthread_detach(handle_);
}

void COVThreadController::Initialize(OVThreadFunction function, void* argument) {
  function_ = function;
  argument_ = argument;
}

void COVThreadController::Start() {
  const net::ScopedLock lock(Sync());
  auto* const share = new (std::nothrow) Share(shared_from_this());
  created_ = joinable_ = share && pthread_create(&handle_, nullptr, Run, share) == 0;
  if (created_) return;

  delete share;
  ExitThread();
  net::Throw<EOVStartThreadException>(kController);
}

void* COVThreadController::Run(void* share) {
  const std::unique_ptr<Share> owner(static_cast<Share*>(share));
  COVThreadController& controller = **owner;
  controller.function_(controller.argument_);
  controller.ExitThread();
  return nullptr;
}

void COVThreadController::ExitThread() {
  running_ = false;
  running_.notify_all();
}

bool COVThreadController::IsSelf() const {
  const net::ScopedLock lock(Sync());
  // The handle of a thread that has finished may have been given to another.
  return created_ && running_ && pthread_equal(handle_, pthread_self());
}

void COVThreadController::End() {
  SetRequestEnd(true);
  if (IsSelf()) return;  // Unless another thread joins it, the destructor detaches it.

  running_.wait(true);
  const net::ScopedLock lock(Sync());
  if (std::exchange(joinable_, false)) pthread_join(handle_, nullptr);
}

void COVThread::Start(void* argument) {
  if (IsStarted()) return;
  argument_ = argument;
  Start(
      [](void* self) {
        auto* const thread = static_cast<COVThread*>(self);
        net::Succeeds([thread] { thread->OnThread(thread->argument_); });
      },
      this);
}

void COVThread::Start(OVThreadFunction function, void* argument) try {
  if (IsStarted()) return;
  End();

  const Share controller = createController();
  if (!controller) net::Throw<EOVMemoryAllocException>(kThread);
  controller->Initialize(function, argument);

  const net::ScopedLock lock(controllerSync_);
  controller_ = controller;
  controller->Start();
} catch (...) {
  net::ConvertAtBorder(kThread);
}

bool COVThread::IsStarted() const {
  const Share controller = Controller();
  return controller && controller->IsStarted();
}

void COVThread::SetRequestEnd(bool request) {
  if (const Share controller = Controller()) controller->SetRequestEnd(request);
}

bool COVThread::IsRequestEnd() const {
  const Share controller = Controller();
  return !controller || controller->IsRequestEnd();
}

void COVThread::End() {
  const Share controller = Controller();
  if (!controller) return;
  controller->End();

  const net::ScopedLock lock(controllerSync_);
  if (controller_ == controller) controller_.reset();
}

void COVThread::Sleep(std::int32_t milliseconds) {
  if (milliseconds > 0) platform::SleepFor(std::chrono::milliseconds(milliseconds));
}

Share COVThread::createController() { return std::make_shared<COVThreadController>(); }

Share COVThread::Controller() const {
  const net::ScopedLock lock(controllerSync_);
  return controller_;
}
