/*
 * Keeps an ordered list of network entries for the selected scanner, one of them current, in step
 * with the address slots of that scanner's settings record. SetCurrentScanner saves the scanner
 * being left, loads the new one's list from its files and reconciles it with the record. Later
 * edits go through CUtlParamBase, which changes the list and then rebuilds the record's slots from
 * it. SaveNetRegistry writes both back, to the user's file and, for an administrator, to the
 * machine's. Entries fill positions 0 to count_ - 1, and a current_ of -1 means that none is
 * chosen.
 */
#include "apps/scanprefs/net_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes b to be as long as a. The casts are
  // needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Compares only the fields that flags names, so flags of 0 match any pair. Names must agree in
// case; the two kinds of address need not.
bool Matches(std::uint32_t flags, const SettingUtlNetInfo& a, const SettingUtlNetInfo& b) {
  using Base = CSetUtlNetSettingBase;
  if ((flags & Base::SETTING_FLAG_NAME) && a.settingName.View() != b.settingName.View()) return false;
  if ((flags & Base::SETTING_FLAG_IPADDRESS) && !EqualNoCase(a.ipAddress.View(), b.ipAddress.View())) return false;
  if ((flags & Base::SETTING_FLAG_MACADDRESS) && !EqualNoCase(a.macAddress.View(), b.macAddress.View())) return false;
  if ((flags & Base::SETTING_FLAG_AUTOIP) && a.autoIP != b.autoIP) return false;
  return true;
}

// The stored form holds 63 characters to a field; the entry's fields hold at most 32, 64 and 12.
OlAddressPrefs Stored(const SettingUtlNetInfo& entry) {
  OlAddressPrefs stored{};
  stored.name.Assign(entry.settingName.View());
  stored.address.Assign(entry.ipAddress.View().substr(0, Str63::kCapacity));
  stored.macAddress.Assign(entry.macAddress.View());
  stored.automatic = entry.autoIP ? 1 : 0;
  return stored;
}

SettingUtlNetInfo Entry(const OlAddressPrefs& stored) {
  SettingUtlNetInfo entry{};
  // The stored fields are wider than the entry's, so name and MAC address are cut to fit. The
  // address needs no cut, as 63 characters fit in 64.
  entry.settingName.Assign(stored.name.View().substr(0, 32));
  entry.ipAddress.Assign(stored.address.View());
  entry.macAddress.Assign(stored.macAddress.View().substr(0, 12));
  entry.autoIP = stored.automatic;
  return entry;
}

}  // namespace

std::int32_t CSetUtlNetSettingBase::AddSetting(const SettingUtlNetInfo* entry, std::int32_t size) {
  // size is the caller's size of the entry; a smaller structure than this code's is refused before
  // anything is copied.
  if (!entry || size < kNetInfoSize || count_ >= kMaxNetEntries) return -1;
  entries_[static_cast<std::size_t>(count_)] = *entry;
  // The first entry added becomes the current one. LoadRegSetting relies on setting current_
  // itself after its last addition.
  if (current_ == -1) current_ = 0;
  return count_++;
}

std::int32_t CSetUtlNetSettingBase::SetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size) {
  if (!entry || size < kNetInfoSize || index < 0 || index >= count_) return -1;
  entries_[static_cast<std::size_t>(index)] = *entry;
  return index;
}

bool CSetUtlNetSettingBase::GetSetting(std::int32_t index, SettingUtlNetInfo* entry, std::int32_t size) const {
  if (!entry || size < kNetInfoSize || index < 0 || index >= count_) return false;
  *entry = entries_[static_cast<std::size_t>(index)];
  return true;
}

bool CSetUtlNetSettingBase::DelSetting(std::int32_t index) {
  if (index < 0 || index >= count_) return false;
  // Closes the gap by moving the later entries down one place; the freed last place is then
  // blanked.
  std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
  entries_[static_cast<std::size_t>(--count_)] = {};
  // The choice follows its entry: with entry 3 current, deleting entry 1 makes it 2. If the
  // current entry itself goes, the first one takes over, or none when the list is now empty.
  if (current_ == index) {
    current_ = count_ > 0 ? 0 : -1;
  } else if (index < current_) {
    --current_;
  }
  return true;
}

void CSetUtlNetSettingBase::DelAllSetting() {
  entries_ = {};
  count_ = 0;
  current_ = -1;
}

std::int32_t CSetUtlNetSettingBase::InsertSetting(std::int32_t index, const SettingUtlNetInfo* entry,
                                                  std::int32_t size) {
  if (!entry || size < kNetInfoSize) return -1;
  // An index outside the list means append, which a full list refuses with -1. An index inside a
  // full list succeeds instead, at the cost of the last entry.
  if (index < 0 || index >= count_) return AddSetting(entry, size);
  if (count_ < kMaxNetEntries) {
    ++count_;
  } else if (current_ == kMaxNetEntries - 1) {
    // The last entry is about to be pushed out; if it was the current one, the choice goes to the
    // first.
    current_ = 0;
  }
  // Runs from the back because the ranges overlap. count_ must already be raised, since it marks
  // the end of the destination.
  std::move_backward(entries_.begin() + index, entries_.begin() + count_ - 1, entries_.begin() + count_);
  entries_[static_cast<std::size_t>(index)] = *entry;
  return index;
}

std::int32_t CSetUtlNetSettingBase::FindSetting(std::uint32_t flags, const SettingUtlNetInfo* entry, std::int32_t size,
                                                std::int32_t start) const {
  // start has to be an existing position, so a search of an empty list gives -1 even from 0.
  if (!entry || size < kNetInfoSize || start < 0 || start >= count_) return -1;
  for (std::int32_t i = start; i < count_; ++i) {
    if (Matches(flags, entries_[static_cast<std::size_t>(i)], *entry)) return i;
  }
  return -1;
}

bool CSetUtlNetSettingBase::SetCurrentSetting(std::int32_t index) {
  // -1 is accepted and clears the choice.
  if (index < -1 || index >= count_) return false;
  current_ = index;
  return true;
}

// Moves the matching entry to the front and keeps the order of the others: with a match at 2, A B
// C becomes C A B. An automatic entry is recognised by its MAC address, any other by its IP
// address, each together with the name. current_ is left to the caller.
bool CSetUtlNetSettingBase::HeadSettingInfo(const SettingUtlNetInfo& entry) {
  const std::uint32_t flags =
      SETTING_FLAG_NAME | SETTING_FLAG_AUTOIP | (entry.autoIP ? SETTING_FLAG_MACADDRESS : SETTING_FLAG_IPADDRESS);
  const std::int32_t found = FindSetting(flags, &entry, kNetInfoSize, 0);
  if (found < 0) return false;
  if (found > 0) {
    std::move_backward(entries_.begin(), entries_.begin() + found, entries_.begin() + found + 1);
    entries_[0] = entry;
  }
  return true;
}

void CSetUtlNetSetting::MoveCurrentToTop() {
  if (count_ == 0 || current_ < 0 || current_ >= count_) return;
  // A copy is required: HeadSettingInfo takes a reference and shifts the array before it writes
  // the entry, so a reference into the array would by then show another entry.
  const SettingUtlNetInfo current = entries_[static_cast<std::size_t>(current_)];
  if (HeadSettingInfo(current)) current_ = 0;
}

// Finds both settings files of a scanner. The outputs are written only when both are found, and
// either pointer may be null.
bool CSetUtlNetSetting::GetFSSpec(const SettingUtlParam& record, FSSpec* perUser, FSSpec* machine) const {
  FSSpec user{};
  FSSpec wide{};
  if (!PerUserSettingsFile(record.dsId.View(), true, &user)) return false;
  // The per-user file is made at start-up for every scanner; without it nothing is loaded or saved.
  const auto path = platform::PosixPath(user);
  if (path.error || !std::filesystem::is_regular_file(*path)) return false;
  SettingUtlParam located = record;
  located.dsExecName = dsName_.empty() ? record.dsExecName : dsName_;
  if (!MachineSettingsFileOf(located, &wide)) return false;
  if (perUser) *perUser = user;
  if (machine) *machine = wide;
  return true;
}

bool CSetUtlNetSetting::LoadRegSetting(SettingUtlParam* record) {
  if (!record) return false;
  // The list is emptied before the files are looked for, so a failed load leaves no entries of the
  // previous scanner.
  DelAllSetting();
  FSSpec user{};
  FSSpec machine{};
  if (!GetFSSpec(*record, &user, &machine)) return false;
  OlAddressPrefs chosen{};
  SettingUtlNetInfo current{};
  if (OlGetResCUAddress(&user, &chosen)) current = Entry(chosen);
  for (std::uint16_t i = 0; i < kMaxNetEntries; ++i) {
    MacIPAddress stored{};
    // The first index that cannot be read ends the list; later ones are not tried.
    if (!OlGetResLMAddress(&machine, &stored, i)) break;
    const SettingUtlNetInfo entry = Entry(stored);
    AddSetting(&entry, kNetInfoSize);
  }
  // Replaces the choice AddSetting made. The user's stored address becomes current, at the front,
  // only if it is also in the machine's list; otherwise nothing is chosen.
  current_ = count_ > 0 && HeadSettingInfo(current) ? 0 : -1;
  return true;
}

bool CSetUtlNetSetting::SaveRegSetting(SettingUtlParam* record) {
  if (!record) return false;
  FSSpec user{};
  FSSpec machine{};
  if (!GetFSSpec(*record, &user, &machine)) return false;
  // With no current entry a blank address is written, which replaces the earlier choice.
  const OlAddressPrefs chosen =
      current_ >= 0 && current_ < count_ ? Stored(entries_[static_cast<std::size_t>(current_)]) : OlAddressPrefs{};
  OlSetResCUAddress(&user, &chosen);

  // The first refused entry ends the list, and nothing stale is left behind it.
  const auto saveList = [&](auto set, auto remove) {
    std::uint16_t index = 0;
    while (index < count_ && set(index)) ++index;
    // With three entries and index 1 refused, index 0 stays and everything from 1 up is removed.
    for (; index < kMaxNetEntries; ++index) remove(index);
  };
  saveList(
      [&](std::uint16_t i) {
        const OlAddressPrefs entry = Stored(entries_[i]);
        return OlSetResIndexedCUAddress(&user, &entry, i);
      },
      [&](std::uint16_t i) { OlRemoveResIndexedCUAddress(&user, i); });
  if (g_bAdministrator) {
    // A refused entry ends this list too; whether the machine-wide file takes anything at all, the writes of its
    // address record, which the caller makes, tell.
    saveList(
        [&](std::uint16_t i) {
          MacIPAddress stored{Stored(entries_[i])};
          return OlSetResLMAddress(&machine, &stored, i);
        },
        [&](std::uint16_t i) { OlRemoveResLMAddress(&machine, i); });
  }
  // A single refused write costs no more than itself: the settings record and the chosen address are still written
  // by the caller, whose own writes tell whether the user's file takes anything at all.
  return true;
}

std::int32_t CUtlParamBase::AddNetSetting(const SettingUtlNetInfo* entry, std::int32_t size) {
  // record_ is null until a scanner has been selected successfully; the list is then left alone
  // and -1 returned, as for a refused entry.
  if (!record_) return -1;
  const std::int32_t index = list_->AddSetting(entry, size);
  if (index != -1) RenewCommonNetData();
  return index;
}

std::int32_t CUtlParamBase::SetNetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size) {
  if (!record_) return -1;
  const std::int32_t result = list_->SetSetting(index, entry, size);
  if (result != -1) RenewCommonNetData();
  return result;
}

bool CUtlParamBase::GetNetSetting(std::int32_t index, SettingUtlNetInfo* entry, std::int32_t size) const {
  return record_ && list_->GetSetting(index, entry, size);
}

bool CUtlParamBase::DelNetSetting(std::int32_t index) {
  if (!record_ || !list_->DelSetting(index)) return false;
  RenewCommonNetData();
  return true;
}

std::int32_t CUtlParamBase::InsertNetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size) {
  if (!record_) return -1;
  const std::int32_t result = list_->InsertSetting(index, entry, size);
  // Runs after a refused insertion too; the slots are rebuilt from the unchanged list.
  RenewCommonNetData();
  return result;
}

std::int32_t CUtlParamBase::FindNetSetting(std::uint32_t flags, const SettingUtlNetInfo* entry, std::int32_t size,
                                           std::int32_t start) const {
  return record_ ? list_->FindSetting(flags, entry, size, start) : -1;
}

bool CUtlParamBase::SetCurrentNetSetting(std::int32_t index) {
  if (!record_ || !list_->SetCurrentSetting(index)) return false;
  RenewCommonNetData();
  return true;
}

// Rebuilds the address slots from the list: the current entry's address first, then the others in
// list order, without blanks or repeats. For A, B, A, C with B current the slots become B, A, C,
// if there are that many. A null argument means the selected record; AdjustNetData passes a copy
// to see the result without changing the record.
void CUtlParamBase::RenewCommonNetData(SettingUtlParam* record) const {
  if (!record) record = record_;
  if (!record) return;
  record->lmAddress = {};
  record->cuAddress = {};
  record->cuMacAddress = {};
  record->cuAddressKind = 0;
  const std::int32_t count = list_->GetCount();
  // An empty list therefore leaves the record with no addresses at all.
  if (count == 0) return;
  const std::int32_t current = list_->GetCurrentSetting();
  SettingUtlNetInfo entry{};
  // Fails when nothing is current. Slot 0 then stays empty for the first other address, as it does
  // when the current entry has no IP address.
  if (list_->GetSetting(current, &entry, kNetInfoSize)) {
    record->lmAddress[0] = entry.ipAddress;
    record->cuAddress[0] = entry.ipAddress;
    record->cuMacAddress = entry.macAddress;
    record->cuAddressKind = entry.autoIP;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (i == current || !list_->GetSetting(i, &entry, kNetInfoSize)) continue;
    if (entry.ipAddress.empty()) continue;
    bool full = true;
    for (std::size_t slot = 0; slot < record->cuAddress.size(); ++slot) {
      if (record->cuAddress[slot].empty()) {
        record->cuAddress[slot] = entry.ipAddress;
        record->lmAddress[slot] = entry.ipAddress;
        full = false;
        break;
      }
      if (EqualNoCase(record->cuAddress[slot].View(), entry.ipAddress.View())) {
        full = false;
        break;
      }
    }
    // No slot was empty and none held this address, so no later entry could be placed either.
    if (full) return;
  }
}

bool CUtlParam::GetDefaultSettingName(unsigned char* buffer, std::int32_t size) const {
  if (!buffer || size < 1) return false;
  platform::CopyToPascal(ProgramString(kTextsList, kDefaultSettingNameItem), buffer,
                         static_cast<std::size_t>(std::min(size - 1, 255)));
  return true;
}

bool CUtlParam::SetCurrentScanner(std::int32_t index) {
  // Must come before record_ and the list change, since it writes both for the scanner being left.
  // Its result does not stop the switch.
  if (record_) SaveNetRegistry();
  // Stays null if anything below fails, so the editing calls refuse to work on a half-loaded
  // scanner.
  record_ = nullptr;
  if (index < 0 || index >= g_nParamCount) return false;
  SettingUtlParam* record = &g_pUtlParam[index];
  list_->SetCurrentDsName(record->dsExecName);
  if (!list_->LoadRegSetting(record)) return false;
  // Set before AdjustNetData, which dereferences it without a test.
  record_ = record;
  AdjustNetData();
  return true;
}

void CUtlParam::AdjustNetData() {
  // Works on a copy, because renewing the record itself would overwrite the loaded addresses that
  // it is to be compared with.
  SettingUtlParam renewed = *record_;
  RenewCommonNetData(&renewed);
  const auto filled = [](const AddressSlots& slots) {
    return std::ranges::count_if(slots, [](const auto& s) { return !s.empty(); });
  };
  const auto n = filled(renewed.cuAddress);
  bool same = n == filled(record_->cuAddress);
  // Order does not matter, only the addresses: A, B agrees with B, A, while A, C does not. Equal
  // counts are needed as well, or a shorter list could pass.
  for (long i = 0; same && i < n; ++i) {
    same = std::any_of(record_->cuAddress.begin(), record_->cuAddress.begin() + n,
                       [&](const auto& loaded) { return loaded.View() == renewed.cuAddress[i].View(); });
  }
  if (!same) {
    // When they disagree the record wins, and the list is made anew from its slots.
    CreateSettingUtlData();
    return;
  }
  if (list_->GetCount() > 0) {
    if (list_->GetCurrentSetting() < 0) list_->SetCurrentSetting(0);
    // The addresses agree, but their order, the MAC address and the kind may not; the record takes
    // these from the current entry.
    RenewCommonNetData();
  }
}

void CUtlParam::CreateSettingUtlData() {
  list_->DelAllSetting();
  platform::PascalString<255> prefix{};
  GetDefaultSettingName(prefix.data(), 32);
  // Stops at the first empty slot. Names are the default name and the slot's number counted from
  // 1, cut to the 32 characters an entry holds; MAC address and automatic flag stay blank.
  for (std::size_t slot = 0; slot < record_->cuAddress.size() && !record_->cuAddress[slot].empty(); ++slot) {
    SettingUtlNetInfo entry{};
    std::string name = prefix.String() + std::to_string(slot + 1);
    entry.settingName.Assign(name.substr(0, 32));
    entry.ipAddress = record_->cuAddress[slot];
    list_->AddSetting(&entry, kNetInfoSize);
  }
  list_->SetCurrentSetting(list_->GetCount() > 0 ? 0 : -1);
}

bool CUtlParam::SaveNetRegistry() {
  if (!record_) return false;
  FSSpec user{};
  FSSpec machine{};
  if (!list_->GetFSSpec(*record_, &user, &machine)) return false;
  if (!list_->SaveRegSetting(record_)) return false;
  ScannerAddress shared{};
  if (g_bAdministrator) OlGetResSettingAddress(&machine, &shared);
  OlSettingPrefs settings{};
  // The stored settings are read first and only the addresses and the timer replaced, so the other
  // fields go back as they were read.
  OlGetResSettingInfo(&user, &settings, false);
  for (std::size_t i = 0; i < settings.addresses.size(); ++i) {
    settings.addresses[i].Assign(record_->cuAddress[i].View().substr(0, Str63::kCapacity));
    shared.addresses[i].Assign(record_->lmAddress[i].View().substr(0, Str63::kCapacity));
  }
  settings.networkTimer = static_cast<std::uint16_t>(record_->discTimer);
  OlAddressPrefs chosen{};
  // Reads back the chosen address that SaveRegSetting has just written, so this has to come after
  // it; only the MAC address and the kind are then taken from the record.
  OlGetResCUAddress(&user, &chosen);
  chosen.macAddress.Assign(record_->cuMacAddress.View());
  chosen.automatic = static_cast<std::uint8_t>(record_->cuAddressKind);
  // An administrator's addresses are the machine's: a machine-wide file that takes none of them (a folder in its
  // place, a file that this administrator may not write) is a failed save, whatever the user's own file took.
  bool machineSaved = true;
  if (g_bAdministrator) {
    machineSaved = OlSetResSettingAddress(&machine, &shared);
    // The timer call stands before machineSaved in the condition, so it is made even when the
    // addresses were refused.
    machineSaved = OlSetResSettingDiscTimer(&machine, static_cast<std::uint16_t>(record_->discTimer)) && machineSaved;
  }
  // Here the second write depends on the first: if the settings are refused, the chosen address is
  // not written again.
  const bool userSaved = OlSetResSettingInfo(&user, &settings) && OlSetResCUAddress(&user, &chosen);
  return userSaved && machineSaved;
}
