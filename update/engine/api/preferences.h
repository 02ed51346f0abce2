// The preference files that the updater, its agent and the installer services share with the research and support
// programs: a property list at a fixed path, moved once from an older one, that lists registered printers and holds
// a few service values. Every change rewrites the whole file at once; the last writer wins.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

inline constexpr std::string_view kAppletPreferencePath = "/var/tmp/olcurepa/com.olvex.Ocrp.plist";
inline constexpr std::string_view kAppletOldPreferencePath =
    "/Library/Preferences/Olvex/SurveyPlugin/com.olvex.Ocrp.plist";

// Equal bytes; an empty `data` equals nothing.
bool IsEqualToData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> other);
// The first or last position of `pattern` in `data`; nothing for an empty pattern or one longer than the data.
std::optional<std::size_t> RangeOfData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> pattern,
                                       bool frontSearch);

class OlvexPreferenceBase {
 public:
  virtual ~OlvexPreferenceBase() = default;
  // A copy keeps the path and the content, not the earlier path.
  OlvexPreferenceBase Copy() const;

  void SetPreferencePath(std::string path) { _preferencePath_String = std::move(path); }
  const std::string& PreferencePath() const { return _preferencePath_String; }
  void SetOldPreferencePath(std::string path) { _oldPreferencePath_String = std::move(path); }
  const std::string& OldPreferencePath() const { return _oldPreferencePath_String; }
  void SetPreference(const std::optional<PropertyList>& preference);
  const std::optional<PropertyList>& Preference() const { return _preference_MutableDictionary; }

  // Reads the file, taking it once from the earlier path; false only without a path.
  bool LoadPreference();
  bool WritePreference();

  // These read the content in memory.
  std::optional<PropertyList::Array> AllPrinterInformationDictionaryList() const;
  std::vector<std::string> AllSerialList() const;
  PropertyList::Array PrinterDictionaryArrayWithSerial(std::string_view serial) const;
  bool AlreadyContain(std::span<const std::uint8_t> address, std::string_view serial) const;
  std::optional<std::string> ServerURL() const;

  // These load the file first; the setters write it back.
  std::optional<PropertyList> PrinterInforamtion(std::span<const std::uint8_t> address, std::string_view serial);
  bool AddPrinterData(std::span<const std::uint8_t> address, std::string_view serial, std::string_view model);
  bool RemovePrinterData(std::span<const std::uint8_t> address, std::string_view serial);
  bool RemoveAllPrinterData();
  bool ReplacePrinterInformationDictionary(const PropertyList& entry);
  bool SetStopService(bool stop);
  bool StopService();
  bool SetServerURL(std::string_view url);
  // This user's identifier for the research programme, made and stored on first use.
  std::optional<std::string> Uuid();
  std::optional<PropertyList> UpdaterInfo();
  bool SetUpdaterInfo(const std::optional<PropertyList>& info);
  std::optional<PropertyList::Date> FirstUpdateDate();
  bool SetFirstUpdateDate(const std::optional<PropertyList::Date>& date);
  bool IsDoNotUpdate();
  bool SetIsDoNotUpdate(bool doNotUpdate);
  std::optional<PropertyList> PendingUserRegistrationList();
  bool SetPendinguserRegistrationList(const std::optional<PropertyList>& list);

  // Folders of mode 0777 with their parents, as the programs that share these files expect.
  static bool CreateFolderAtPath(const std::string& path);
  static bool RemoveItemAtPath(const std::string& path);
  // True when the date is set and at least `seconds` have passed since it.
  static bool IsTimeSpend(double seconds, const std::optional<PropertyList::Date>& date);

  // Ink information for the installer services, one dictionary per ink of the input's "ink_information".
  static PropertyList::Array InkInformationTCodeDictionary(const PropertyList& information);
  static PropertyList::Array InkInformationIC1Dictionary(const PropertyList& information,
                                                         const std::vector<platform::Bytes>& replies, bool isShutOff);
  static std::optional<platform::Bytes> IC1CodeFromIIReplay(std::span<const std::uint8_t> reply);

 protected:
  PropertyList& Content();

 private:
  bool SetValue(std::string_view key, const std::optional<PropertyList>& value);
  std::optional<PropertyList> LoadedValue(std::string_view key);

  std::string _preferencePath_String;
  std::string _oldPreferencePath_String;
  std::optional<PropertyList> _preference_MutableDictionary;
};

// The research programme's file: the printers already enrolled.
class AppletPreferenceController : public OlvexPreferenceBase {
 public:
  // Nothing when the file cannot be loaded.
  static std::optional<AppletPreferenceController> Init();
  static bool IsAppletPreferenceExist();
  bool CheckRegistForAppletPreference(std::string_view model, std::string_view serial) const;
};

}  // namespace update
