#include "platform/wifi/bus.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace platform::wifi {
namespace {

// A bus is looked at this often while a call waits, so that a cancel takes effect soon.
constexpr std::chrono::milliseconds kCancelSlice(20);

struct Pending {
  bool done = false;
  bool sensitive = false;
  Message reply;
  std::string error;
};

int OnReply(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
  auto* pending = static_cast<Pending*>(userdata);
  pending->done = true;
  if (pending->sensitive) (void)sd_bus_message_sensitive(message);
  if (sd_bus_message_is_method_error(message, nullptr)) {
    const sd_bus_error* error = sd_bus_message_get_error(message);
    pending->error = error && error->name ? error->name : "org.freedesktop.DBus.Error.Failed";
  } else {
    pending->reply.reset(sd_bus_message_ref(message));
  }
  return 0;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Failure FailureOf(std::string_view error) {
  if (EndsWith(error, ".PermissionDenied") || EndsWith(error, ".AccessDenied") ||
      EndsWith(error, ".InteractiveAuthorizationRequired") || EndsWith(error, ".NotAuthorized"))
    return Failure::kRefused;
  // The bus answers NoReply for us when the service leaves while a call waits; our own limit comes first.
  if (EndsWith(error, ".ServiceUnknown") || EndsWith(error, ".NameHasNoOwner") || EndsWith(error, ".NoReply") ||
      EndsWith(error, ".Disconnected"))
    return Failure::kGone;
  if (EndsWith(error, ".UnknownObject") || EndsWith(error, ".UnknownMethod") || EndsWith(error, ".UnknownInterface") ||
      EndsWith(error, ".UnknownProperty") || EndsWith(error, ".UnknownConnection") || EndsWith(error, ".UnknownDevice"))
    return Failure::kNotFound;
  if (EndsWith(error, ".Timeout") || EndsWith(error, ".TimedOut")) return Failure::kTimedOut;
  return Failure::kFailed;
}

}  // namespace

std::unique_ptr<BusConnection> BusConnection::Open() {
  std::unique_ptr<BusConnection> connection(new BusConnection);
  if (sd_bus_open_system(&connection->bus_) < 0) return nullptr;
  return connection;
}

BusConnection::~BusConnection() { sd_bus_flush_close_unref(bus_); }

Outcome<Message> BusConnection::Call(const std::string& path, const char* interface, const char* member,
                                     const std::function<int(sd_bus_message*)>& append, bool interactive,
                                     const std::atomic<bool>* cancel, Secrets secrets) {
  const std::lock_guard lock(mutex_);
  if (sd_bus_is_open(bus_) <= 0) return {.failure = Failure::kGone};
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus_, &raw, kService, path.c_str(), interface, member) < 0)
    return {.failure = Failure::kFailed};
  const Message call(raw);
  if (secrets == Secrets::kCarried && sd_bus_message_sensitive(raw) < 0) return {.failure = Failure::kFailed};
  if (interactive && sd_bus_message_set_allow_interactive_authorization(raw, 1) < 0)
    return {.failure = Failure::kFailed};
  if (append && append(raw) < 0) return {.failure = Failure::kFailed};
  return Wait(raw, cancel, secrets);
}

Outcome<Message> BusConnection::Wait(sd_bus_message* call, const std::atomic<bool>* cancel, Secrets secrets) {
  Pending pending{.sensitive = secrets == Secrets::kCarried};
  sd_bus_slot* slot = nullptr;
  // The bus's own time-out stands behind ours, which runs on the platform clock.
  const auto busLimit =
      std::chrono::duration_cast<std::chrono::microseconds>(RealDuration(kCallLimit)) + std::chrono::seconds(5);
  if (sd_bus_call_async(bus_, &slot, call, OnReply, &pending, busLimit.count()) < 0) return {.failure = Failure::kGone};
  const Deadline deadline(kCallLimit);
  Failure failure = Failure::kNone;
  while (!pending.done) {
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) {
      failure = Failure::kGone;
      break;
    }
    if (processed > 0) continue;
    if (cancel && cancel->load()) {
      failure = Failure::kCanceled;
      break;
    }
    if (deadline.Passed()) {
      failure = Failure::kTimedOut;
      break;
    }
    const auto slice = std::min<Duration>(RealDuration(deadline.Remaining()), kCancelSlice);
    if (sd_bus_wait(bus_, std::chrono::duration_cast<std::chrono::microseconds>(slice).count() + 1) < 0) {
      failure = Failure::kGone;
      break;
    }
  }
  // Dropping the slot forgets a reply that comes too late.
  sd_bus_slot_unref(slot);
  if (failure != Failure::kNone) return {.failure = failure};
  if (!pending.error.empty()) return {.failure = FailureOf(pending.error)};
  return {.value = Message(pending.reply.release(), MessageUnref{.lock = &mutex_})};
}

Outcome<Message> BusConnection::Property(const std::string& path, const char* interface, const char* name,
                                         const std::atomic<bool>* cancel) {
  return Call(
      path, "org.freedesktop.DBus.Properties", "Get",
      [&](sd_bus_message* message) { return sd_bus_message_append(message, "ss", interface, name); }, false, cancel);
}

bool ReadVariant(sd_bus_message* reply, const char* contents, std::string& out) {
  const char* text = nullptr;
  if (sd_bus_message_read(reply, "v", contents, &text) < 0 || !text) return false;
  out = text;
  return true;
}

bool ReadVariant(sd_bus_message* reply, std::uint32_t& out) {
  std::uint32_t number = 0;
  if (sd_bus_message_read(reply, "v", "u", &number) < 0) return false;
  out = number;
  return true;
}

bool ReadVariant(sd_bus_message* reply, bool& out) {
  int flag = 0;
  if (sd_bus_message_read(reply, "v", "b", &flag) < 0) return false;
  out = flag != 0;
  return true;
}

namespace {

bool ReadBytes(sd_bus_message* reply, Bytes& out) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (sd_bus_message_read_array(reply, 'y', &data, &size) < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.assign(bytes, bytes + size);
  return true;
}

bool ReadStrings(sd_bus_message* reply, std::vector<std::string>& out) {
  char** strings = nullptr;
  if (sd_bus_message_read_strv(reply, &strings) < 0) return false;
  out.clear();
  for (char** each = strings; each && *each; ++each) {
    out.emplace_back(*each);
    free(*each);
  }
  free(strings);
  return true;
}

// One variant, of the kinds a setting holds; others are stepped over.
bool ReadValue(sd_bus_message* reply, std::optional<Value>& out) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(reply, &type, &contents) <= 0 || type != 'v' || !contents) return false;
  const std::string_view kind(contents);
  if (kind == "s" || kind == "o") {
    std::string text;
    if (!ReadVariant(reply, contents, text)) return false;
    out = std::move(text);
    return true;
  }
  if (kind == "b") {
    bool flag = false;
    if (!ReadVariant(reply, flag)) return false;
    out = flag;
    return true;
  }
  if (kind == "u") {
    std::uint32_t number = 0;
    if (!ReadVariant(reply, number)) return false;
    out = number;
    return true;
  }
  if (kind == "i") {
    std::int32_t number = 0;
    if (sd_bus_message_read(reply, "v", "i", &number) < 0) return false;
    out = number;
    return true;
  }
  if (kind == "ay" || kind == "as" || kind == "ao") {
    if (sd_bus_message_enter_container(reply, 'v', contents) < 0) return false;
    bool read = false;
    if (kind == "ay") {
      Bytes bytes;
      read = ReadBytes(reply, bytes);
      out = std::move(bytes);
    } else {
      std::vector<std::string> strings;
      read = ReadStrings(reply, strings);
      out = std::move(strings);
    }
    return read && sd_bus_message_exit_container(reply) >= 0;
  }
  return sd_bus_message_skip(reply, "v") >= 0;
}

}  // namespace

bool ReadVariantBytes(sd_bus_message* reply, Bytes& out) {
  if (sd_bus_message_enter_container(reply, 'v', "ay") < 0 || !ReadBytes(reply, out)) return false;
  return sd_bus_message_exit_container(reply) >= 0;
}

bool ReadVariantPaths(sd_bus_message* reply, std::vector<std::string>& out) {
  if (sd_bus_message_enter_container(reply, 'v', "ao") < 0 || !ReadStrings(reply, out)) return false;
  return sd_bus_message_exit_container(reply) >= 0;
}

bool ReadDictionary(sd_bus_message* reply, Setting& out) {
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
  int entered = 0;
  while ((entered = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
    const char* key = nullptr;
    std::optional<Value> value;
    if (sd_bus_message_read(reply, "s", &key) < 0 || !key || !ReadValue(reply, value)) return false;
    if (value) out[key] = std::move(*value);
    if (sd_bus_message_exit_container(reply) < 0) return false;
  }
  return entered == 0 && sd_bus_message_exit_container(reply) >= 0;
}

bool ReadSettings(sd_bus_message* reply, Settings& out) {
  if (sd_bus_message_enter_container(reply, 'a', "{sa{sv}}") < 0) return false;
  int entered = 0;
  while ((entered = sd_bus_message_enter_container(reply, 'e', "sa{sv}")) > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(reply, "s", &name) < 0 || !name || !ReadDictionary(reply, out[name])) return false;
    if (sd_bus_message_exit_container(reply) < 0) return false;
  }
  return entered == 0 && sd_bus_message_exit_container(reply) >= 0;
}

namespace {

int AppendValue(sd_bus_message* message, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value))
    return sd_bus_message_append(message, "v", "s", text->c_str());
  if (const auto* flag = std::get_if<bool>(&value)) return sd_bus_message_append(message, "v", "b", int{*flag});
  if (const auto* number = std::get_if<std::uint32_t>(&value)) return sd_bus_message_append(message, "v", "u", *number);
  if (const auto* number = std::get_if<std::int32_t>(&value)) return sd_bus_message_append(message, "v", "i", *number);
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    int result = sd_bus_message_open_container(message, 'v', "ay");
    if (result >= 0) result = sd_bus_message_append_array(message, 'y', bytes->data(), bytes->size());
    return result < 0 ? result : sd_bus_message_close_container(message);
  }
  const auto& strings = std::get<std::vector<std::string>>(value);
  int result = sd_bus_message_open_container(message, 'v', "as");
  if (result >= 0) result = sd_bus_message_open_container(message, 'a', "s");
  for (const auto& each : strings) {
    if (result >= 0) result = sd_bus_message_append(message, "s", each.c_str());
  }
  if (result >= 0) result = sd_bus_message_close_container(message);
  return result < 0 ? result : sd_bus_message_close_container(message);
}

}  // namespace

int AppendOptions(sd_bus_message* message, const Setting& options) {
  int result = sd_bus_message_open_container(message, 'a', "{sv}");
  for (const auto& [key, value] : options) {
    if (result >= 0) result = sd_bus_message_open_container(message, 'e', "sv");
    if (result >= 0) result = sd_bus_message_append(message, "s", key.c_str());
    if (result >= 0) result = AppendValue(message, value);
    if (result >= 0) result = sd_bus_message_close_container(message);
  }
  return result < 0 ? result : sd_bus_message_close_container(message);
}

int AppendSettings(sd_bus_message* message, const Settings& settings) {
  int result = sd_bus_message_open_container(message, 'a', "{sa{sv}}");
  for (const auto& [name, setting] : settings) {
    if (result >= 0) result = sd_bus_message_open_container(message, 'e', "sa{sv}");
    if (result >= 0) result = sd_bus_message_append(message, "s", name.c_str());
    if (result >= 0) result = AppendOptions(message, setting);
    if (result >= 0) result = sd_bus_message_close_container(message);
  }
  return result < 0 ? result : sd_bus_message_close_container(message);
}

void WipeSettings(Settings& settings) {
  for (auto& [name, setting] : settings) {
    for (auto& [key, value] : setting) {
      if (auto* text = std::get_if<std::string>(&value)) Wipe(*text);
    }
  }
}

}  // namespace platform::wifi
