#include "companions/scan/api/host.h"

#include <cstring>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/event_queue.h"

namespace twain {

Host::Host(std::string_view name) {
  self_ = {.Version = {1, 0, TWLG_USA, TWCY_USA},
           .ProtocolMajor = 1,
           .ProtocolMinor = 9,
           .SupportedGroups = DG_CONTROL | DG_IMAGE};
  SetText(self_.Manufacturer, "OLVEX");
  SetText(self_.ProductName, name);
  Send(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
}

Host::~Host() {
  Close();
  Send(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
}

Outcome Host::Send(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  Outcome outcome{DSM_Entry(&self_, dest, dg, dat, msg, data)};
  if (!outcome) outcome.condition = Status();
  return outcome;
}

Outcome Host::Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return Send(&source_, dg, dat, msg, data);
}

TW_UINT16 Host::Status() {
  TW_STATUS status{};
  DSM_Entry(&self_, open_ ? &source_ : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  return status.ConditionCode;
}

std::vector<std::string> Host::ListSources() {
  std::vector<std::string> names;
  TW_IDENTITY source{};
  while (Send(nullptr, DG_CONTROL, DAT_IDENTITY, names.empty() ? MSG_GETFIRST : MSG_GETNEXT, &source) == Outcome{})
    names.emplace_back(Text(source.ProductName));
  return names;
}

Outcome Host::Open(std::string_view sourceName) {
  source_ = {};
  SetText(source_.ProductName, sourceName);
  const Outcome opened = Send(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
  if (!opened) return opened;
  open_ = true;
  TW_CALLBACK callback{.CallBackProc = Callback, .RefCon = this};
  return Call(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback);
}

void Host::Close() {
  Disable();
  if (std::exchange(open_, false)) Send(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
}

Outcome Host::Set(TW_UINT16 id, const Value& value) {
  constexpr std::size_t kItem = offsetof(TW_ONEVALUE, Item);
  const platform::OwnedHandle container(platform::NewHandle(std::max(kItem + value.item.size(), sizeof(TW_ONEVALUE))));
  if (!container) return {TWRC_FAILURE, TWCC_LOWMEMORY};
  std::memcpy(container.Bytes().data(), &value.type, sizeof value.type);
  std::ranges::copy(value.item, container.Bytes().begin() + kItem);
  TW_CAPABILITY cap{id, TWON_ONEVALUE, container.Get()};
  return Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
}

std::optional<Value> Host::Get(TW_UINT16 id) {
  for (const TW_UINT16 msg : {MSG_GETCURRENT, MSG_GET}) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    if (!Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap)) continue;
    const platform::OwnedHandle container(cap.hContainer);
    const auto bytes = container.Bytes();
    if (bytes.size() < sizeof(TW_ONEVALUE)) continue;
    Value value;
    std::memcpy(&value.type, bytes.data(), sizeof value.type);
    if (cap.ConType == TWON_ONEVALUE) value.item.assign(bytes.begin() + offsetof(TW_ONEVALUE, Item), bytes.end());
    return value;
  }
  return std::nullopt;
}

Outcome Host::Enable(bool showUI) {
  message_ = MSG_NULL;
  TW_USERINTERFACE request{.ShowUI = showUI};
  const Outcome outcome = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &request);
  enabled_ = static_cast<bool>(outcome);
  return outcome;
}

void Host::Disable() {
  if (!std::exchange(enabled_, false)) return;
  TW_PENDINGXFERS pending{};
  Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  TW_USERINTERFACE request{};
  Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &request);
}

TW_UINT16 Host::Callback(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16 message, TW_MEMREF self) {
  auto& host = *static_cast<Host*>(self);
  if (host.onMessage)
    host.onMessage(message);
  else if (message == MSG_XFERREADY || message == MSG_CLOSEDSREQ)
    host.message_ = message;
  return TWRC_SUCCESS;
}

TW_UINT16 Host::WaitForMessage(const std::function<bool()>& giveUp) {
  const auto loop = platform::RunLoop::Current();
  while (message_ == MSG_NULL && !giveUp()) {
    if (enabled_) {
      PassEvent();
    } else {
      loop->RunOnce(kEventWait);
    }
  }
  return std::exchange(message_, MSG_NULL);
}

// While the source is enabled, every event of the process, and a null event when there is none, goes to the source
// first, as a TWAIN application hands it on: the source takes what is its own. What it leaves is ours, and a host
// without windows has no use for it. The source may answer with a message, as its callback would bring it.
void Host::PassEvent() {
  const std::optional<platform::ReceivedEvent> received = platform::ReceiveEvent(kEventTurn);
  // A key that a field of the source's windows has used is no event any more.
  if (received && received->consumed) return;
  platform::EventRecord record = received ? received->record : platform::EventRecord{};
  // Another program's event that nobody takes would wait for ever, and be offered again at once.
  if (record.what == platform::kHighLevelEvent) {
    platform::ProcessAppleEvent();
    return;
  }
  TW_EVENT event{.pEvent = &record, .TWMessage = MSG_NULL};
  if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event).code != TWRC_DSEVENT) return;
  if (event.TWMessage != MSG_XFERREADY && event.TWMessage != MSG_CLOSEDSREQ) return;
  if (onMessage)
    onMessage(event.TWMessage);
  else
    message_ = event.TWMessage;
}

Outcome Host::TransferBands(const BandSink& sink) {
  TW_SETUPMEMXFER setup{};
  if (const Outcome asked = Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup); !asked) return asked;

  std::vector<std::uint8_t> buffer(std::max<TW_UINT32>(setup.Preferred, 1));
  for (;;) {
    TW_IMAGEMEMXFER band{.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()}};
    const Outcome outcome = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &band);
    if (!outcome) return outcome;
    const std::size_t size = std::size_t{band.Rows} * band.BytesPerRow;
    if (size > buffer.size()) return {TWRC_FAILURE, TWCC_BUMMER};
    if (!sink(band, std::span(buffer).first(size))) return {TWRC_CANCEL};
    if (outcome.code == TWRC_XFERDONE) return outcome;
  }
}

Outcome Host::EndTransfer(bool& more) {
  TW_PENDINGXFERS pending{};
  Outcome outcome = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  if (outcome) outcome.condition = Status();
  more = outcome && pending.Count != 0;
  return outcome;
}

}  // namespace twain
