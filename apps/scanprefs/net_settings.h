// The network address list of the current scanner: in memory, in its scanner record, and in the two settings files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "apps/scanprefs/records.h"

// Keeps the network addresses of one scanner in a fixed array, with a count and the index of the
// current entry, and ties that list to a scanner record and its settings files. CUtlParamBase is
// the face to callers: it owns the list, forwards to it, and reads or writes the search timer
// straight in the record. The derived classes fill in loading, saving and the choice of a scanner.
// Several calls depend on a record having been chosen first.
struct SettingUtlNetInfo {
  platform::PascalString<32> settingName;
  platform::PascalString<64> ipAddress;
  platform::PascalString<12> macAddress;
  std::uint32_t autoIP;

  // Compares all four fields, so two entries with one address but different names are not equal.
  bool operator==(const SettingUtlNetInfo&) const = default;
};

inline constexpr std::int32_t kNetInfoSize = sizeof(SettingUtlNetInfo);

class CSetUtlNetSettingBase {
 public:
  // Each flag is one bit, so flags can be joined: name and IP address together are 1 | 2 = 3.
  // SETTING_FLAG_ALL sets all 32 bits and so includes these four.
  static constexpr std::uint32_t SETTING_FLAG_NAME = 1;
  static constexpr std::uint32_t SETTING_FLAG_IPADDRESS = 2;
  static constexpr std::uint32_t SETTING_FLAG_MACADDRESS = 4;
  static constexpr std::uint32_t SETTING_FLAG_AUTOIP = 8;
  static constexpr std::uint32_t SETTING_FLAG_ALL = 0xFFFFFFFF;

  virtual ~CSetUtlNetSettingBase() = default;
  virtual bool LoadRegSetting(SettingUtlParam* record) = 0;
  virtual bool SaveRegSetting(SettingUtlParam* record) = 0;
  virtual std::int32_t AddSetting(const SettingUtlNetInfo* entry, std::int32_t size);
  virtual std::int32_t SetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size);
  virtual bool GetSetting(std::int32_t index, SettingUtlNetInfo* entry, std::int32_t size) const;
  virtual bool DelSetting(std::int32_t index);
  virtual void DelAllSetting();
  virtual std::int32_t InsertSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size);
  virtual std::int32_t GetCount() const { return count_; }
  virtual std::int32_t FindSetting(std::uint32_t flags, const SettingUtlNetInfo* entry, std::int32_t size,
                                   std::int32_t start) const;
  virtual bool SetCurrentSetting(std::int32_t index);
  virtual std::int32_t GetCurrentSetting() const { return current_; }

 protected:
  // Moves the entry that stands for `entry` to the top; false when there is none.
  bool HeadSettingInfo(const SettingUtlNetInfo& entry);

  std::array<SettingUtlNetInfo, kMaxNetEntries> entries_{};
  std::int32_t count_ = 0;
  // -1 means no current entry, since 0 is already the index of the first one.
  std::int32_t current_ = -1;
};

class CSetUtlNetSetting : public CSetUtlNetSettingBase {
 public:
  bool LoadRegSetting(SettingUtlParam* record) override;
  bool SaveRegSetting(SettingUtlParam* record) override;
  virtual void SetCurrentDsName(const platform::PascalString<65>& name) { dsName_ = name; }

  bool GetFSSpec(const SettingUtlParam& record, FSSpec* perUser, FSSpec* machine) const;
  void MoveCurrentToTop();

 private:
  platform::PascalString<65> dsName_{};
};

class CUtlParamBase {
 public:
  virtual ~CUtlParamBase() = default;
  virtual bool SaveNetRegistry() = 0;
  virtual bool SetCurrentScanner(std::int32_t index) = 0;
  // Without a record the answer is 30, the same value as the lower bound for stored timers in
  // records.cpp.
  virtual std::uint32_t GetTimer() const { return record_ ? record_->discTimer : 30; }
  // Stores the value as given: the clamp to 30..300 happens when the machine settings are read,
  // not here. Without a record the call does nothing.
  virtual void SetTimer(std::uint32_t seconds) {
    if (record_) record_->discTimer = seconds;
  }
  virtual std::int32_t AddNetSetting(const SettingUtlNetInfo* entry, std::int32_t size);
  virtual std::int32_t SetNetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size);
  virtual bool GetNetSetting(std::int32_t index, SettingUtlNetInfo* entry, std::int32_t size) const;
  virtual bool DelNetSetting(std::int32_t index);
  virtual std::int32_t InsertNetSetting(std::int32_t index, const SettingUtlNetInfo* entry, std::int32_t size);
  // -1 tells a missing record from an empty list, which counts 0.
  virtual std::int32_t GetNetSettingCount() const { return record_ ? list_->GetCount() : -1; }
  virtual std::int32_t FindNetSetting(std::uint32_t flags, const SettingUtlNetInfo* entry, std::int32_t size,
                                      std::int32_t start) const;
  virtual bool SetCurrentNetSetting(std::int32_t index);
  virtual std::int32_t GetCurrentNetSetting() const { return list_->GetCurrentSetting(); }
  virtual bool GetDefaultSettingName(unsigned char* buffer, std::int32_t size) const = 0;

  void UpdateTopNetSetting() { list_->MoveCurrentToTop(); }
  // Without a record the && stops early: the result is false and neither output is written.
  bool GetFSSpec(FSSpec* perUser, FSSpec* machine) const {
    return record_ && list_->GetFSSpec(*record_, perUser, machine);
  }
  SettingUtlParam* CurrentRecord() const { return record_; }

  // Fills the record's common address list from the list: the current entry's address first.
  void RenewCommonNetData(SettingUtlParam* record = nullptr) const;

 protected:
  // Not owned: destroying this object leaves the record alone. A pointer into the table of
  // records.cpp goes stale when that table is released or rebuilt.
  SettingUtlParam* record_ = nullptr;
  std::unique_ptr<CSetUtlNetSetting> list_;
};

class CUtlParam : public CUtlParamBase {
 public:
  // The list has to exist from the start, because the base class calls through list_ directly,
  // even where no record is chosen.
  CUtlParam() { list_ = std::make_unique<CSetUtlNetSetting>(); }

  bool SaveNetRegistry() override;
  bool SetCurrentScanner(std::int32_t index) override;
  bool GetDefaultSettingName(unsigned char* buffer, std::int32_t size) const override;

 private:
  void AdjustNetData();
  void CreateSettingUtlData();
};
