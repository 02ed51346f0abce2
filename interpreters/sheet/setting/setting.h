// Typed access to the parsed setting text, and the register settings of a scan mode gathered from sections that
// include one another.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "interpreters/sheet/setting/parse.h"

namespace sheet {

class CSetting {
 public:
  static constexpr int kMaxRegSettings = 16;
  // Monochrome scans on the fourth channel (grey from all lights) read the T sections.
  static constexpr unsigned kGreyFromLights = 0x80000;

  virtual ~CSetting() = default;

  int InitialSettingData(const char* text, std::size_t length) { return parse_.InitialSettingData(text, length); }

  int GetInitAttribute();
  int GetSectionSetting(const char* name);
  int GetSourceAttribute(int source);
  int GetScanSetting(int source, int bits, int resolution, unsigned flags, int highSpeed);
  int GetAttributeInt(const char* section, const char* key, int fallback);
  static bool UseAltUsb2(int /*ignored*/, int resolution) { return resolution <= 600; }
  void ClearRegSetting();

  void GetStaticAttribute(const SECTION* section);
  void GetScanAttribute(const SECTION* section);
  void GetMotorAttribute(const SECTION* section);
  void GetRegSetting(const SECTION* section);

  // The slot of an attribute, or null when no reader found it.
  ITEM* Attribute(const std::string& key) const;
  // Number `index` of an attribute, or `fallback`.
  int Value(const std::string& key, int index, int fallback = 0) const;

  struct RegPair {
    ITEM* reg = nullptr;
    ITEM* mask = nullptr;
  };
  const std::vector<RegPair>& RegSettings() const { return regs_; }
  const std::vector<ITEM*>& AfeSettings() const { return afes_; }
  int ChosenResolution() const { return chosenResolution_; }
  const std::string& ModeSection() const { return modeSection_; }
  CParse& Parse() { return parse_; }

 private:
  void Read(const SECTION* section, std::initializer_list<const char*> keys);
  int LoadSection(const std::string& name, int depth);

  CParse parse_;
  std::map<std::string, ITEM*> slots_;  // by lower-case key
  std::vector<RegPair> regs_;
  std::vector<ITEM*> afes_;
  int chosenResolution_ = 0;
  std::string modeSection_;
};

}  // namespace sheet
