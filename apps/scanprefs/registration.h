// While a network address is tested, the scanner's settings files name it, as if the user had chosen it: the driver
// finds its scanner there. Undoing puts the previous values back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "apps/scanprefs/net_settings.h"

class CTestRegistration {
 public:
  // `timeout` is the window's time-out field, in seconds.
  void Register(const SettingUtlParam& record, const SettingUtlNetInfo& entry, std::uint16_t timeout);
  // Does nothing unless a registration is in force: the saved values belong to none.
  void Undo(const SettingUtlParam& record);
  bool InForce() const { return inForce_; }

 private:
  bool inForce_ = false;
  std::uint8_t savedUseNet_ = 0;
  std::uint16_t savedUserTimer_ = 0;
  std::array<Str63, 5> savedUserSlots_{};
  OlAddressPrefs savedChosen_{};
  std::uint16_t savedMachineTimer_ = 30;
  std::array<Str63, 5> savedMachineSlots_{};
};

// The five slots with `address` moved, or put, at the top.
std::array<Str63, 5> SlotsWithFirst(const std::array<Str63, 5>& slots, std::string_view address);
