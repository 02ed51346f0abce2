#pragma once

#include <cstdint>

#include "platform/core/api/fsspec.h"

// Tells every layer which model it serves. A callee that wants to keep it makes an OwnedRegInfo.
struct RegInfo {
  // The resource file that names the model's hardware description. Its folder also holds the machine-wide settings,
  // and that folder's name is the model's.
  FSSpec* pDataSourceSpec;
  FSSpec* pSettingsSpec;   // The user's connection settings for this model.
  std::uint16_t wVariant;  // Which of the description's names to report: 0 to 2.
};

// A RegInfo together with the two specifications that it points at.
class OwnedRegInfo {
 public:
  OwnedRegInfo() = default;
  OwnedRegInfo(const FSSpec& dataSource, const FSSpec& settings, std::uint16_t variant = 0)
      : dataSource_(dataSource), settings_(settings) {
    reg_.wVariant = variant;
  }
  // A null specification becomes one that leads nowhere.
  explicit OwnedRegInfo(const RegInfo& reg)
      : OwnedRegInfo(reg.pDataSourceSpec ? *reg.pDataSourceSpec : FSSpec{},
                     reg.pSettingsSpec ? *reg.pSettingsSpec : FSSpec{}, reg.wVariant) {}
  OwnedRegInfo(const OwnedRegInfo& other) : OwnedRegInfo(other.reg_) {}
  OwnedRegInfo& operator=(const OwnedRegInfo& other) {
    dataSource_ = other.dataSource_;
    settings_ = other.settings_;
    reg_.wVariant = other.reg_.wVariant;
    return *this;
  }

  RegInfo* Get() { return &reg_; }
  const RegInfo* Get() const { return &reg_; }
  const FSSpec& DataSource() const { return dataSource_; }
  const FSSpec& Settings() const { return settings_; }
  std::uint16_t Variant() const { return reg_.wVariant; }

 private:
  FSSpec dataSource_{};
  FSSpec settings_{};
  RegInfo reg_{&dataSource_, &settings_, 0};
};
