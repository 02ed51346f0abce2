#include "apps/scanprefs/registration.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kMinTimer = 30;
constexpr std::uint16_t kMaxTimer = 300;

bool Files(const SettingUtlParam& record, FSSpec* user, FSSpec* machine) {
  return PerUserSettingsFile(record.dsId.View(), true, user) && MachineSettingsFileOf(record, machine);
}

void SetMachineUseNet(const FSSpec& machine, const SettingUtlParam& record, std::uint8_t useNet, std::uint8_t old) {
  OlSetResSettingUseNet(&machine, useNet);
  if (old != useNet) OlSetResSettingUseNetFlag(&machine, static_cast<std::uint8_t>(1 - record.useNetFlag));
}

}  // namespace

std::array<Str63, 5> SlotsWithFirst(const std::array<Str63, 5>& slots, std::string_view address) {
  std::array<Str63, 5> moved = slots;
  const auto found = std::ranges::find_if(slots, [&](const Str63& s) { return strcasecmp(s.View(), address) == 0; });
  if (found != slots.end()) {
    for (auto k = found - slots.begin(); k >= 1; --k) {
      if (!moved[static_cast<std::size_t>(k)].empty())
        moved[static_cast<std::size_t>(k)] = slots[static_cast<std::size_t>(k - 1)];
    }
  }
  moved[0].Assign(address.substr(0, Str63::kCapacity));
  return moved;
}

void CTestRegistration::Register(const SettingUtlParam& record, const SettingUtlNetInfo& entry, std::uint16_t timeout) {
  FSSpec user{};
  FSSpec machine{};
  if (!Files(record, &user, &machine)) return;
  std::uint8_t old = 0;
  OlGetResSettingUseNet(&machine, &old);
  savedUseNet_ = old;
  OlSettingPrefs settings{};
  OlGetResSettingInfo(&user, &settings, false);
  savedChosen_ = {};
  OlGetResCUAddress(&user, &savedChosen_);
  savedUserTimer_ = settings.networkTimer;
  savedUserSlots_ = settings.addresses;

  settings.useNetwork = 1;
  settings.networkTimer = timeout;
  OlAddressPrefs chosen = savedChosen_;
  chosen.macAddress.Assign(entry.macAddress.View());
  chosen.automatic = static_cast<std::uint8_t>(entry.autoIP);
  const std::array<Str63, 5> slots = SlotsWithFirst(settings.addresses, entry.ipAddress.View());
  settings.addresses = slots;
  OlSetResSettingInfo(&user, &settings);
  OlSetResCUAddress(&user, &chosen);
  inForce_ = true;
  if (!g_bAdministrator) return;

  std::uint16_t seconds = 0;
  savedMachineTimer_ =
      OlGetResSettingDiscTimer(&machine, &seconds) ? std::clamp(seconds, kMinTimer, kMaxTimer) : kMinTimer;
  OlSetResSettingDiscTimer(&machine, timeout);
  ScannerAddress shared{};
  OlGetResSettingAddress(&machine, &shared);
  savedMachineSlots_ = shared.addresses;
  shared.addresses = slots;
  OlSetResSettingAddress(&machine, &shared);
  SetMachineUseNet(machine, record, 1, old);
}

void CTestRegistration::Undo(const SettingUtlParam& record) {
  if (!inForce_) return;
  inForce_ = false;
  FSSpec user{};
  FSSpec machine{};
  if (!Files(record, &user, &machine)) return;
  std::uint8_t old = 0;
  OlGetResSettingUseNet(&machine, &old);
  OlSettingPrefs settings{};
  OlGetResSettingInfo(&user, &settings, false);
  settings.useNetwork = savedUseNet_;
  settings.networkTimer = savedUserTimer_;
  settings.addresses = savedUserSlots_;
  OlSetResSettingInfo(&user, &settings);
  OlAddressPrefs chosen{};
  OlGetResCUAddress(&user, &chosen);
  chosen.macAddress = savedChosen_.macAddress;
  chosen.automatic = savedChosen_.automatic;
  OlSetResCUAddress(&user, &chosen);
  if (!g_bAdministrator) return;
  OlSetResSettingDiscTimer(&machine, savedMachineTimer_);
  ScannerAddress shared{};
  OlGetResSettingAddress(&machine, &shared);
  shared.addresses = savedMachineSlots_;
  OlSetResSettingAddress(&machine, &shared);
  SetMachineUseNet(machine, record, savedUseNet_, old);
}
