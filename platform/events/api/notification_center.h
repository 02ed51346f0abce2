// Notifications by name within one process. An observer names what it wants to hear (a name, or every name, and a
// sender, or any), and is called on the thread that posts; PostOnMainLoop has the main thread's loop deliver instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace platform {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  PropertyList userInfo;  // an empty dictionary when the poster gave none
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  enum class ObserverId : std::uint64_t { kNone = 0 };

  // The process's one centre.
  static NotificationCenter& Default();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // An empty name hears every name; a null sender hears every sender.
  ObserverId AddObserver(std::string_view name, const void* sender, Handler handler);
  // Once this returns, the handler is not called again, except by a delivery that has already started on another
  // thread. A handler may remove itself and others.
  void RemoveObserver(ObserverId id);

  // Calls every matching handler on this thread, in the order they were added, before it returns. Handlers added
  // during a delivery hear the next one.
  void Post(std::string_view name, const void* sender = nullptr, const PropertyList& userInfo = {});

  // Has the main thread's run loop deliver it. With `waitUntilDone` this returns after every handler has returned;
  // on the main thread that is the same as Post. Waiting needs the main loop to run, and a handler that waits for
  // the poster would never return.
  void PostOnMainLoop(std::string name, const void* sender, PropertyList userInfo, bool waitUntilDone);

 private:
  struct Entry {
    ObserverId id;
    std::string name;
    const void* sender;
    Handler handler;
    bool removed = false;  // guarded by mutex_
  };
  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  std::uint64_t lastId_ = 0;
};

// Observes for as long as it lives, on the default centre.
class Observation {
 public:
  Observation() = default;
  Observation(std::string_view name, const void* sender, NotificationCenter::Handler handler)
      : id_(NotificationCenter::Default().AddObserver(name, sender, std::move(handler))) {}
  Observation(Observation&& other) noexcept : id_(std::exchange(other.id_, NotificationCenter::ObserverId::kNone)) {}
  Observation& operator=(Observation&& other) noexcept {
    std::swap(id_, other.id_);
    return *this;
  }
  ~Observation() {
    if (id_ != NotificationCenter::ObserverId::kNone) NotificationCenter::Default().RemoveObserver(id_);
  }

 private:
  NotificationCenter::ObserverId id_ = NotificationCenter::ObserverId::kNone;
};

}  // namespace platform
