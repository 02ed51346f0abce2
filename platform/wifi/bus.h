// One connection to the system bus, its calls bounded and cancelable, and readers of the few value shapes that
// NetworkManager answers with.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/wifi/api/network_manager.h"

namespace platform::wifi {

// Every reference a message holds is also one on its connection, counted without atomics. So a reply that leaves
// `BusConnection` carries the connection's lock and is dropped under it; another thread may be calling meanwhile.
struct MessageUnref {
  std::mutex* lock = nullptr;
  void operator()(sd_bus_message* message) const {
    if (!lock) {
      sd_bus_message_unref(message);
      return;
    }
    const std::lock_guard held(*lock);
    sd_bus_message_unref(message);
  }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A value of a settings dictionary; what we do not read is left out.
using Value = std::variant<std::string, bool, std::uint32_t, std::int32_t, Bytes, std::vector<std::string>>;
using Setting = std::map<std::string, Value>;
using Settings = std::map<std::string, Setting>;

inline constexpr const char* kService = "org.freedesktop.NetworkManager";
inline constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";

// Whether a call or its answer carries a key: sd-bus then overwrites both messages' memory when it frees them.
enum class Secrets { kNone, kCarried };

class BusConnection {
 public:
  static std::unique_ptr<BusConnection> Open();
  ~BusConnection();

  // Calls a method of NetworkManager. `append` writes the arguments.
  Outcome<Message> Call(const std::string& path, const char* interface, const char* member,
                        const std::function<int(sd_bus_message*)>& append = {}, bool interactive = false,
                        const std::atomic<bool>* cancel = nullptr, Secrets secrets = Secrets::kNone);
  Outcome<Message> Property(const std::string& path, const char* interface, const char* name,
                            const std::atomic<bool>* cancel = nullptr);

 private:
  BusConnection() = default;
  Outcome<Message> Wait(sd_bus_message* call, const std::atomic<bool>* cancel, Secrets secrets);

  std::mutex mutex_;
  sd_bus* bus_ = nullptr;
};

// Readers of a reply positioned on a value; each leaves the reply behind what it read. A failure leaves `out` as it
// was and answers false.
bool ReadVariant(sd_bus_message* reply, const char* contents, std::string& out);
bool ReadVariant(sd_bus_message* reply, std::uint32_t& out);
bool ReadVariant(sd_bus_message* reply, bool& out);
bool ReadVariantBytes(sd_bus_message* reply, Bytes& out);
bool ReadVariantPaths(sd_bus_message* reply, std::vector<std::string>& out);
// a{sa{sv}}
bool ReadSettings(sd_bus_message* reply, Settings& out);
// a{sv} positioned inside a variant or array entry.
bool ReadDictionary(sd_bus_message* reply, Setting& out);
// a{sa{sv}} written from settings.
int AppendSettings(sd_bus_message* message, const Settings& settings);
int AppendOptions(sd_bus_message* message, const Setting& options);

template <class T>
const T* Find(const Settings& settings, const std::string& setting, const std::string& key) {
  const auto group = settings.find(setting);
  if (group == settings.end()) return nullptr;
  const auto entry = group->second.find(key);
  return entry == group->second.end() ? nullptr : std::get_if<T>(&entry->second);
}

// Overwrites every secret text of the settings.
void WipeSettings(Settings& settings);

}  // namespace platform::wifi
