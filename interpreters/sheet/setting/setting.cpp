/*
 * Collects the settings for one scan from the parsed text. Attributes go into slots where a later
 * find replaces an earlier one, so the order of calls sets the priority: GetInitAttribute first,
 * then GetScanSetting, which reads the source's section, picks a resolution and loads the matching
 * mode section with its includes. Register and front-end lists are not replaced but gathered in
 * reading order, for the caller to apply one after another. Attribute and Value then answer from
 * the slots, while GetAttributeInt looks straight into the text.
 */
#include "interpreters/sheet/setting/setting.h"

#include <algorithm>
#include <cctype>

namespace sheet {
namespace {

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which a plain char above 127 can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Spelled as in the setting text, but without the final x that marks hexadecimal values, since the
// parser strips it: LineDarkx is found as LineDark. A key missing here is not picked up from mode
// sections, unless another reader names it.
constexpr const char* kScanKeys[] = {
    "SystemClock",     "DataRate",       "SensorDpi",        "SensorPixel", "OpticalBlack",    "Staggered",
    "LineDark",        "LineGain",       "PixelDark",        "PixelGain",   "DarkShadingLine", "WhiteShadingLine",
    "LineShadingLine", "ShadingShift",   "ShadingPos",       "RefMarkFlag", "MultiExposure",   "MultiAfeGain",
    "EnableGamma",     "EnableContrast", "EnableBrigntness", "GammaLevel",  "ScanVref",        "MoveVref",
    "ScanStepType",    "MoveStepType",   "AdfSensorOffset",  "SidingEdge"};

// A loop of sections that include one another stops here.
constexpr int kMaxIncludeDepth = 16;

struct SourceSection {
  int source;
  const char* section;
  const char* prefix;  // null: no mode sections
};

// Codes are compared whole, not bit by bit: 96 finds TMA2, not Positive2 and Negative2 together.
constexpr SourceSection kSources[] = {
    {0, "Positive", "P_"},    {2, "Positive", "P_"},    {1, "Flatbed", "F_"},   {4, "Negative", "N_"},
    {6, "TMA", nullptr},      {8, "ADF", "A_"},         {16, "Sheetfed", "S_"}, {32, "Positive2", "P2_"},
    {64, "Negative2", "N2_"}, {96, "TMA2", nullptr},    {128, "ADF2", "A2_"},   {256, "Flatbed3", nullptr},
    {512, "Positive", "P_"},  {1024, "Negative", "N_"}, {1536, "TMA", nullptr}, {2048, "ADF", nullptr}};

const SourceSection* FindSource(int source) {
  for (const SourceSection& entry : kSources) {
    if (entry.source == source) return &entry;
  }
  return nullptr;
}

}  // namespace

// A key that is absent leaves the slot from an earlier section in place; one that is present
// replaces the whole list, not single numbers. Slots point into the parser's items, so they hold
// only until the text is parsed again.
void CSetting::Read(const SECTION* section, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (ITEM* item = parse_.GetKey(section, key)) slots_[Lower(key)] = item;
  }
}

void CSetting::GetStaticAttribute(const SECTION* section) {
  Read(section, {"HardwareID", "Source", "UnitDpi", "MaxPixel", "RefMarkArea", "RefMarkFlag"});
}

void CSetting::GetScanAttribute(const SECTION* section) {
  for (const char* key : kScanKeys) Read(section, {key});
}

void CSetting::GetMotorAttribute(const SECTION* section) {
  Read(section, {"MotorDpi", "Motor1", "Motor2", "Motor3", "Motor4", "Motor5", "OneStepPPS"});
}

// One entry keeps a section's pairs and masks together, and either may be null. For F_G_200 the
// entries are the Reg lists of Common, C300 and F_C_200, then a mask alone. Entries past
// kMaxRegSettings are dropped silently.
void CSetting::GetRegSetting(const SECTION* section) {
  ITEM* reg = parse_.GetKey(section, "Reg");
  ITEM* mask = parse_.GetKey(section, "RegMask");
  if ((reg != nullptr || mask != nullptr) && regs_.size() < kMaxRegSettings) regs_.push_back({reg, mask});
  if (ITEM* afe = parse_.GetKey(section, "Afe"); afe != nullptr && afes_.size() < kMaxRegSettings) {
    afes_.push_back(afe);
  }
}

// Loading only appends, so this has to run before another mode is loaded; otherwise the old mode's
// lists stay in front and use up the limit. The slots are left alone.
void CSetting::ClearRegSetting() {
  regs_.clear();
  afes_.clear();
}

int CSetting::GetInitAttribute() {
  const SECTION* init = parse_.GetSection("Init");
  if (init == nullptr) return 0;
  GetStaticAttribute(init);
  GetScanAttribute(init);
  GetMotorAttribute(init);
  return 1;
}

int CSetting::LoadSection(const std::string& name, int depth) {
  const SECTION* section = parse_.GetSection(name.c_str());
  if (section == nullptr) return 0;
  // A value that starts with a digit or a minus sign is parsed as numbers, so an Include list
  // cannot begin with such a section name.
  if (ITEM* include = parse_.GetKey(section, "Include"); include != nullptr && include->IsString()) {
    // At the limit only the includes are skipped; the section's own keys are still read. A section
    // that includes itself is therefore read 17 times, at depths 0 to 16.
    if (depth < kMaxIncludeDepth) {
      std::string list = include->text;
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string part = Trim(list.substr(at, comma - at));
        if (!part.empty()) LoadSection(part, depth + 1);
        at = comma + 1;
      }
    }
  }
  // Own keys come after the includes so that they win: A_C_75 sets Staggered to 2,1,0 over the
  // 0,0,0 of C300.
  GetScanAttribute(section);
  GetMotorAttribute(section);
  GetRegSetting(section);
  return 1;
}

int CSetting::GetSectionSetting(const char* name) { return name != nullptr ? LoadSection(name, 0) : 0; }

int CSetting::GetSourceAttribute(int source) {
  const SourceSection* entry = FindSource(source);
  const SECTION* section = entry != nullptr ? parse_.GetSection(entry->section) : nullptr;
  if (section == nullptr) return 0;
  Read(section, {"Window",
                 "Color",
                 "Gray",
                 "Bw",
                 "WarmupArea",
                 "ShadingPos",
                 "DarkShadingLine",
                 "WhiteShadingLine",
                 "LineShadingLine",
                 "LineDark",
                 "LineGain",
                 "PixelDark",
                 "PixelGain",
                 "LineDarkAB",
                 "LineGainAB",
                 "PixelDarkAB",
                 "PixelGainAB",
                 "LineDarkB",
                 "LineGainB",
                 "PixelDarkB",
                 "PixelGainB",
                 "LineDarkIR",
                 "LineGainIR",
                 "PixelDarkIR",
                 "PixelGainIR"});
  GetScanAttribute(section);
  return 1;
}

int CSetting::GetScanSetting(int source, int bits, int resolution, unsigned flags, int highSpeed) {
  if (GetSourceAttribute(source) == 0) return 1;
  const SourceSection* entry = FindSource(source);
  if (entry == nullptr || entry->prefix == nullptr) return 0;
  const bool lights = (flags & kGreyFromLights) != 0;
  std::string colour;
  ITEM* list = nullptr;
  // With the lights flag set, even 24 bits and more take the grey sections.
  if (bits >= 24 && !lights) {
    colour = "C_", list = Attribute("Color");
  } else if (bits >= 8) {
    colour = "G_", list = Attribute("Gray");
  } else if (bits == 1) {
    colour = "BW_", list = Attribute("Bw");
  } else {
    return 0;
  }
  chosenResolution_ = resolution;
  if (list != nullptr && !list->IsString() && list->count > 0) {
    chosenResolution_ = list->values[0];
    // Expects the list from high to low and walks it from the end, to find the smallest resolution
    // that is not below the request. With 600,300,200,150 a request of 180 gives 200 and one of 75
    // gives 150; 1200 finds none and keeps the first, 600.
    for (int i = list->count - 1; i >= 0; --i) {
      if (list->values[i] >= resolution) {
        chosenResolution_ = list->values[i];
        break;
      }
    }
  }
  std::string name = std::string(entry->prefix) + colour + std::to_string(chosenResolution_);
  if (lights && parse_.GetSection((name + "T").c_str()) != nullptr) name += "T";
  LoadSection(name, 0);
  // A section for the exact depth is laid over the general one, and its longer name is then the
  // base for the full-speed lookup.
  if (const std::string depth = name + "_" + std::to_string(bits); parse_.GetSection(depth.c_str()) != nullptr) {
    name = depth;
    LoadSection(name, 0);
  }
  // A full-speed link has slower sections of its own for the resolutions that need them.
  if (highSpeed == 0 && parse_.GetSection((name + "_1.1").c_str()) != nullptr) LoadSection(name + "_1.1", 0);
  // Leaves out the _1.1 suffix even when that section was loaded.
  modeSection_ = name;
  return 1;
}

int CSetting::GetAttributeInt(const char* section, const char* key, int fallback) {
  ITEM* item = parse_.GetKey(section, key);
  if (item == nullptr || item->IsString() || item->count < 1) return fallback;
  return item->values[0];
}

ITEM* CSetting::Attribute(const std::string& key) const {
  const auto found = slots_.find(Lower(key));
  return found != slots_.end() ? found->second : nullptr;
}

// Gives the fallback for a string too, and for an index outside the list: index 3 of
// ScanVref=3,1,1 is already past its end.
int CSetting::Value(const std::string& key, int index, int fallback) const {
  const ITEM* item = Attribute(key);
  if (item == nullptr || item->IsString() || index < 0 || index >= item->count) return fallback;
  return item->values[index];
}

}  // namespace sheet
