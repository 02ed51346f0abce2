// The requests of the check that read the server's lists and information files.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/http/api/http.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/list_reply.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// What the information files of this check have brought so far (kMaxInformationBytes).
std::atomic<std::int64_t> informationBytes{0};

std::optional<std::string> LanguageCode() { return ListLanguageCode(); }

// Without a language code there is no address at all. The language is added before the escaping,
// so it is escaped along with the rest.
std::optional<std::string> UrlWithLanguage(const std::string& base) {
  const auto language = LanguageCode();
  if (!language) return std::nullopt;
  return SpaceEscapedUrl(base + *language);
}

// The codes given to it as numbers are 1 for a cancel, 4 for no network, 5 for no address (in
// RunDriverList for a failed fetch too) and 7 for a reply that cannot be used.
RequestError Failure(std::string_view domainName, int code, std::string reason = {}) {
  return RequestError{std::string(domainName), code, std::move(reason)};
}

// A reply that holds no data is unusable, and so is one that is not UTF-8 unless some block of it is: a block of
// broken text is left out by the parser, and costs only itself.
bool IsUsableText(const std::optional<std::string>& reply) {
  if (!reply) return false;
  if (IsValidUtf8(*reply)) return true;
  if (!IsUsableListText(*reply)) return false;
  WriteLog("*** The list holds text that is not UTF-8; the blocks of it are left out.");
  return true;
}

// A property list from the server is read straight from the reply's bytes: no file of it is left anywhere.
std::optional<PropertyList> ReadReplyDictionary(std::string_view bytes) { return ParseDictionary(bytes); }

// Lifts the entries of "SupportOS" to the top level, where the later checks look for "MinimumOS":
// {SupportOS: {MinimumOS: 10.9}} becomes {MinimumOS: 10.9}. A lifted entry replaces one of the
// same name.
void FlattenSupportOs(PropertyList& dictionary) {
  const PropertyList* support = dictionary.Find("SupportOS");
  if (!support || !Entries(*support)) return;
  // The copy comes first because `support` points into the dictionary that Remove and Set are
  // about to change.
  const PropertyList copy = *support;
  Remove(dictionary, "SupportOS");
  for (const auto& [key, value] : *Entries(copy)) dictionary.Set(key, value);
}

// Puts one text in place of a dictionary of texts per language. A value that is no dictionary
// stays as it is. If none of the languages is there, the key is removed, so that a later Has check
// on it fails.
void ResolveLanguage(PropertyList& dictionary, std::string_view key, const std::vector<std::string>& languages) {
  const PropertyList* value = dictionary.Find(key);
  if (!value || !Entries(*value)) return;
  if (const auto text = TextForLanguages(*value, languages)) {
    dictionary.Set(key, Text(*text));
  } else {
    Remove(dictionary, key);
  }
}

}  // namespace

std::optional<std::string> TextForLanguages(const PropertyList& perLanguage,
                                            const std::vector<std::string>& languages) {
  // The order of `languages` is the order of preference: the first one that has a text wins.
  for (const std::string& language : languages) {
    if (const std::string* text = FindText(perLanguage, language)) return *text;
  }
  return std::nullopt;
}

std::optional<PropertyList> ReadSoftwareInformation(std::string_view bytes) {
  auto dictionary = ReadReplyDictionary(bytes);
  if (!dictionary) return std::nullopt;
  // Flattening has to come before the check of the required keys, since "MinimumOS" may lie inside
  // "SupportOS". "DisplayName" is resolved but may be absent.
  FlattenSupportOs(*dictionary);
  const std::vector<std::string> languages = LanguageList();
  ResolveLanguage(*dictionary, "ApplicationDescription", languages);
  ResolveLanguage(*dictionary, "DisplayName", languages);
  for (const char* key : {"ApplicationName", "InstallFolderPath", "MinimumOS", "ApplicationDescription"}) {
    if (!Has(*dictionary, key)) return std::nullopt;
  }
  return dictionary;
}

// Fetches one software list, the general one or the one for cti_, and hands the parsed records to
// SoftwareTable. Each path runs from SendStart to SendEnd, whether it fails, is cancelled or
// succeeds.
void SoftwareListRequest::Execute() {
  SendStart();
  // SoftwareInformationRequest draws on this count, so its allowance starts afresh whenever a
  // software list is fetched.
  informationBytes = 0;
  const std::string_view domainName = domain::kSoftwareList;
  if (!IsOnline()) {
    SetRequestError(Failure(domainName, 4, "no network"));
  } else if (const auto url = UrlWithLanguage(SettingModeManager::Shared().SoftwareListUrl(cti_)); !url) {
    SetRequestError(Failure(domainName, 5, "no address"));
  } else {
    WriteLog("--- Access:[" + *url + "]");
    platform::http::Options options = ExchangeOptions();
    options.maxBytes = maxBytes_;
    const platform::http::Result reply = platform::http::Get(*url, options);
    // Recorded before the reply is judged, so that a failed or cancelled exchange has its bytes
    // counted too.
    bytesRead_ = reply.response.bodyBytes;
    std::optional<RequestError> error;
    // A cancel can come while Get is waiting, so it is looked at before anything else: storing the
    // map after it would fill again the table that Cancel has emptied.
    if (CancelRequested()) {
      // Its cancel told the error and emptied the table.
    } else if (!reply.Ok()) {
      error = Failure(domainName, ListFailureCode(reply), reply.message);
    } else if (!IsUsableText(reply.response.body)) {
      error = Failure(domainName, 7, "the list is no UTF-8 text");
    } else {
      const PropertyList map = ParseSoftwareList(reply.response.body);
      SoftwareTable::Shared().SetSoftwareInfoMap(map);
      // Each code gets a snapshot of its own: with cti_ "12" the file is SoftwareMap_12.plist,
      // with an empty cti_ SoftwareMap.plist.
      SettingModeManager::Shared().WriteInfoToFile(
          map, cti_.empty() ? "SoftwareMap.plist" : "SoftwareMap_" + cti_ + ".plist");
    }
    if (error) {
      WriteLog("*** Request Error: Software List [" + std::to_string(error->code) + "]");
      SetRequestError(error);
    }
  }
  SendEnd();
}

// Execute leaves both the error and the table alone once it sees the cancel, so both are settled
// here.
void SoftwareListRequest::Cancel() {
  SoftwareTable::Shared().RemoveAllSoftwareInformation();
  SetRequestError(Failure(domain::kSoftwareList, 1, "cancelled"));
}

// Reads the model list, then one more software list for each code it names, within a limit on
// their number and on their bytes together. The names by model are stored last, and only if no
// cancel has come.
void ModelListRequest::Execute() {
  SendStart();
  const std::string_view domainName = domain::kModelList;
  if (!IsOnline()) {
    SetRequestError(Failure(domainName, 4, "no network"));
  } else {
    // This is where the kScannerSc list is read; the loop of DriverUpdateRequest leaves that kind
    // out.
    if (Profile().driverInformation) RunDriverList(DriverListKind::kScannerSc, this);
    std::optional<RequestError> fetchError;
    const auto url = UrlWithLanguage(SettingModeManager::Shared().ModelListUrl());
    const auto reply = DownloadWithUrl(url, fetchError, Connections(), CancelFlag());
    std::optional<RequestError> error;
    if (CancelRequested()) {
      // Its cancel told the error and emptied the table.
    } else if (fetchError) {
      // An error of code 5 is passed on with its own domain. Others keep their code and reason but
      // get the domain of the model list.
      error = fetchError->code == 5 ? *fetchError : Failure(domainName, fetchError->code, fetchError->reason);
    } else if (!IsUsableText(reply)) {
      error = Failure(domainName, 7, "the list is no UTF-8 text");
    } else {
      const ModelList list = ParseModelList(*reply, ConvertModelName);
      std::size_t read = 0;
      std::int64_t left = kMaxAdditionalListBytes;
      // Without driverInformation the loop runs over an empty list, and the codes are ignored.
      for (const std::string& code : Profile().driverInformation ? list.ctiCodes : std::vector<std::string>{}) {
        // The count is compared before it goes up, so exactly kMaxAdditionalLists lists are read:
        // with a limit of 3 the passes see 0, 1 and 2, and a fourth code stops the loop.
        if (read++ == kMaxAdditionalLists || left <= 0) {
          WriteLog("*** The model list names more additional software lists than are read: the rest are left.");
          break;
        }
        if (CancelRequested()) break;
        SoftwareListSilentRequest silent(CurrentWorker());
        // Lets a cancel of this request reach the nested one, whose Execute is called directly
        // from this loop.
        silent.ShareCancelOf(*this);
        silent.SetCti(code);
        silent.SetMaxBytes(left);
        silent.Execute();
        // One that did not fit in what was left spends it.
        const auto failed = silent.Error();
        // With 100 bytes left, a list of 30 leaves 70, while one that is too large leaves 0 and so
        // ends the loop at the next code. Other failures of an additional list neither stop the
        // loop nor become this request's error.
        left = failed && failed->code == failure::kTooLarge ? 0 : left - silent.BytesRead();
      }
      // Asked again because the loop may have ended on a cancel, or one may have come during its
      // last list.
      if (!CancelRequested()) {
        SoftwareTable::Shared().SetSoftwareNameListWithModelList(list.models);
        SettingModeManager::Shared().WriteInfoToFile(list.models, "ModelList.plist");
      }
    }
    if (error) {
      WriteLog("*** Request Error: Model List [" + std::to_string(error->code) + "]");
      SetRequestError(error);
    }
  }
  SendEnd();
}

void ModelListRequest::Cancel() {
  SoftwareTable::Shared().RemoveAllSoftwareInformation();
  SetRequestError(Failure(domain::kInstallSoftware, 1, "cancelled"));
}

// Fetches the information file of one candidate, adds its entries to that candidate in
// SoftwareTable and then runs the candidate's checks. Failures are gathered in `error` and told
// once, just before SendEnd.
void SoftwareInformationRequest::Execute() {
  SendStart();
  const std::string name = UniqueSoftwareName().value_or("");
  SoftwareTable& table = SoftwareTable::Shared();
  const std::string_view domainName = domain::kSoftwareInformation;
  std::optional<RequestError> error;
  if (!IsOnline()) {
    error = Failure(domainName, 4, "no network");
  } else if (const auto url = table.InformationUrl(name); !url || url->empty()) {
    error = Failure(domainName, 5, "no information address");
  } else if (const std::int64_t left = kMaxInformationBytes - informationBytes.load(); left <= 0) {
    error = Failure(domainName, failure::kTooLarge,
                    "the information files of this check are larger in all than may be kept");
  } else {
    platform::http::Options options = ExchangeOptions();
    // The tighter limit holds: with 10 bytes left of the allowance, this reply may bring no more
    // than 10.
    options.maxBytes = std::min(left, platform::http::kMaxReplyBytes);
    const platform::http::Result reply = platform::http::Get(*url, options);
    informationBytes += reply.response.bodyBytes;
    // One that does not fit in what is left spends it: the candidates after it are not asked for at all.
    if (reply.error == platform::http::Error::kTooLarge && left < platform::http::kMaxReplyBytes) {
      informationBytes = kMaxInformationBytes;
    }
    if (CancelRequested()) {
      // Its cancel told the error and took the candidate off.
    } else if (reply.error == platform::http::Error::kStatus && ExchangeFailureCode(reply) != failure::kRedirected) {
      // An error page is no information, whatever it holds.
      table.RemoveInsufficientSoftwareInformation(name);
      error = Failure(domainName, 7, reply.message);
    } else if (!reply.Ok()) {
      // A failed transfer or a redirect leaves the candidate in the table, whereas an error status
      // or an unusable file takes it out.
      error = Failure(domainName, ExchangeFailureCode(reply), reply.message);
    } else if (const auto information = ReadSoftwareInformation(reply.response.body); !information) {
      table.RemoveInsufficientSoftwareInformation(name);
      error = Failure(domainName, 7, "the information is no usable property list");
    } else {
      for (const auto& [key, value] : *Entries(*information)) table.AddSoftwareInfoValue(value, key, name);
      // Runs after the last value is added, so that the checks see the whole record.
      table.RunCandidateChecks(name);
    }
  }
  if (error) {
    WriteLog("*** Request Error: Download Software Information [" + name + "][" + std::to_string(error->code) + "]");
    SetRequestError(error);
  }
  SendEnd();
}

// Takes only this candidate out of the table, where the cancel of either list request empties it.
void SoftwareInformationRequest::Cancel() {
  SoftwareTable::Shared().RemoveSoftwareInformation(UniqueSoftwareName().value_or(""));
  SetRequestError(Failure(domain::kSoftwareInformation, 1, "cancelled"));
}

// Gives the product id of a "ScannerDriver" value in decimal, or nullopt if the entry is for
// another region. The id is read as hexadecimal: "1A2B,WW" gives "6699" outside Japan and nothing
// for the region "JP". A value without a mark holds for every region.
std::optional<std::string> ScannerProductId(const std::string& value, const std::optional<std::string>& region) {
  const std::vector<std::string> parts = Split(value, ",");
  std::string id = value;
  if (parts.size() >= 2) {
    const std::string mark = Upper(parts[1]);
    const bool japan = region && *region == "JP";
    // This spells out when to refuse: "JP" outside Japan, "WW" inside it, and any other mark. An
    // unknown region counts as outside Japan.
    if (mark == "JP" ? !japan : mark == "WW" ? japan : true) return std::nullopt;
    id = parts[0];
  }
  return std::to_string(HexValue(id));
}

// Serves as the `confirm` rule of the manual list. From DIR:"a\b",LNG:"en" it sets "ManualPath" to
// a/b under kManualFolder and "ManualLanguage" to en. Without a DIR item it returns an empty
// record, which ParseDriverList takes as a refusal.
PropertyList ManualConfirmation(PropertyList record) {
  const std::string value = TextOf(record, "ScannerDriver").value_or("");
  if (!value.empty()) {
    for (const std::string& item : Split(value, ",")) {
      const std::vector<std::string> parts = Split(item, ":");
      if (parts.size() < 2) continue;
      const std::string text = Trim(parts[1], "\"");
      if (item.starts_with("DIR")) {
        record.Set("ManualPath", Text(JoinPath(kManualFolder, ReplaceAll(text, "\\", "/"))));
      } else if (item.starts_with("LNG")) {
        record.Set("ManualLanguage", Text(text));
      }
    }
  }
  return Has(record, "ManualPath") ? record : PropertyList();
}

// Reads the driver list of one kind and stores it in DriverInfoManager. Failures are only logged
// and never set on the request. `request` may be null; the network is then asked through
// IsNetworkConnecting, and the download gets neither connections nor a cancel flag.
void RunDriverList(DriverListKind kind, const Request* request) {
  // slashName turns "/" into "_" in driver names, slashValue does so in "ScannerDriver" values:
  // "A/B" becomes "A_B".
  struct Kind {
    std::string url;
    bool slashName;
    bool slashValue;
    DriverInfoManager::List list;
    const char* snapshot;
    const char* logName;
  };
  const SettingModeManager& settings = SettingModeManager::Shared();
  const Kind kinds[] = {
      {settings.PrinterDriverUrl(), false, true, DriverInfoManager::kPrinter, "PrinterDriver.plist", "PrinterDriver"},
      {settings.ScannerListUrl(0), true, false, DriverInfoManager::kScannerAio, "ScannerAIO.plist", "ScannerAIO"},
      {settings.ScannerListUrl(1), true, false, DriverInfoManager::kScannerSc, "ScannerSC.plist", "ScannerSC"},
      {settings.PsDriverUrl(), false, false, DriverInfoManager::kPsDriver, "PSDriver.plist", "PSDriver"},
      {settings.LaserPrinterDriverUrl(), false, true, DriverInfoManager::kLpDriver, "LaserPrinterDriver.plist",
       "LaserPrinterDriver"},
      {settings.PostScriptPrinterDriverForLpUrl(), false, true, DriverInfoManager::kPsForLp, "PSDriverForLP.plist",
       "PostScript Printer Driver for LP"},
      {settings.ScannerListUrl(2), true, false, DriverInfoManager::kScannerLa, "ScannerLA.plist", "ScannerLA"},
      {settings.ElinkUrl(), false, false, DriverInfoManager::kManual, "Elink.plist", "ELink"},
  };
  // The kind's number is the index of its row, so the rows must stay in the order of
  // DriverListKind.
  const Kind& chosen = kinds[static_cast<int>(kind)];
  InformationFacts* information = Information();
  if (kind == DriverListKind::kManual && information && information->IsAmericanTimeZone()) {
    WriteLog("OAI skip Manual installer check...");
    return;
  }
  const auto slashes = [](std::string_view text) { return ReplaceAll(text, "/", "_"); };
  std::optional<std::string> region;
  if (information) {
    if (auto country = information->CountryCode()) region = Upper(*country);
  }
  DriverListRules rules;
  if (chosen.slashName) rules.convertName = slashes;
  // For kScannerSc a nullopt from ScannerProductId drops the id alone: the driver stays in the
  // list but gets no entry in the id table built below.
  rules.convertValue = [&](const std::string& value, const std::string& key) -> std::optional<std::string> {
    if (key != "ScannerDriver") return value;
    if (kind == DriverListKind::kScannerSc) return ScannerProductId(value, region);
    return chosen.slashValue ? slashes(value) : value;
  };
  if (kind == DriverListKind::kPrinter) {
    rules.confirm = [](PropertyList record) {
      // A printer driver older than 8.00 comes back as an empty record, which ParseDriverList
      // leaves out.
      return CompareVersions(TextOf(record, "version").value_or(""), "8.00") < 0 ? PropertyList() : record;
    };
  } else if (kind == DriverListKind::kManual) {
    rules.confirm = ManualConfirmation;
  }
  std::optional<RequestError> error;
  std::optional<PropertyList> list;
  if (!(request ? request->IsOnline() : IsNetworkConnecting())) {
    error = Failure(domain::kDriverUpdate, 4, "no network");
  } else {
    std::optional<RequestError> fetchError;
    const auto language = LanguageCode();
    const auto reply =
        DownloadWithUrl(language ? std::optional(SpaceEscapedUrl(chosen.url + *language)) : std::nullopt, fetchError,
                        request ? request->Connections() : nullptr, request ? request->CancelFlag() : nullptr);
    if (fetchError) {
      error = Failure(domain::kDriverUpdate, 5, fetchError->reason);
    } else if (IsUsableText(reply)) {
      list = ParseDriverList(*reply, rules);
    }
  }
  if (error) {
    WriteLog("*** Request Error: " + std::string(chosen.logName) + " [" + std::to_string(error->code) + "]");
    return;
  }
  DriverInfoManager& manager = DriverInfoManager::Shared();
  if (kind == DriverListKind::kScannerSc && list) {
    // Turns the list round so that a driver is found by its product id: {Foo: {ScannerDriver:
    // 6699}} gives {6699: Foo}. Of two drivers with one id the later stays, and an empty table is
    // not handed over.
    PropertyList table;
    for (const auto& [name, record] : *Entries(*list)) {
      if (const auto id = TextOf(record, "ScannerDriver")) table.Set(*id, Text(name));
    }
    if (EntryCount(table) > 0) manager.SetPidTwainIdInfo(table);
  }
  // Text that is unusable or has no fitting driver still gets here and is stored as nullopt,
  // whereas an error has returned above without touching the manager's list.
  manager.SetList(chosen.list, list);
  if (list) SettingModeManager::Shared().WriteInfoToFile(*list, chosen.snapshot);
}

// Brings one section of the information file into its final form: "SupportOS" flattened, the texts
// reduced to one language, and "DisableOS" turned into flags. It gives nullopt for a section that
// is no dictionary or that lacks one of the three keys checked at the end.
std::optional<PropertyList> ConvertDriverSection(const PropertyList* section) {
  if (!section || !Entries(*section)) return std::nullopt;
  PropertyList converted = *section;
  FlattenSupportOs(converted);
  const std::vector<std::string> languages = LanguageList();
  std::string sourceKey = "ApplicationDescription";
  std::optional<std::string> systemText;
  if (const PropertyList* disable = converted.Find("DisableOS")) {
    const PropertyList range = *disable;
    Remove(converted, "DisableOS");
    // Inside the range the section is kept but marked as disabled, and its description comes from
    // "ApplicationDisableDescription". Outside it the section goes on as an ordinary one.
    if (IsInSupportedRange(range)) {
      WriteLog("*** [" + TextOf(converted, "DisplayName").value_or("") + "] is disable item.");
      converted.Set("DoNotInstallCheckBoxDefaultON", Flag(true));
      converted.Set("DisableState", Flag(true));
      sourceKey = "ApplicationDisableDescription";
      systemText = TextOf(range, "MinimumOS");
    }
  }
  if (const PropertyList* source = converted.Find(sourceKey)) {
    const PropertyList copy = *source;
    // Both descriptions go, and only the chosen text comes back, always as
    // "ApplicationDescription". If no text was found, the key stays away and the check at the end
    // refuses the section.
    Remove(converted, "ApplicationDescription");
    Remove(converted, "ApplicationDisableDescription");
    std::optional<std::string> text = Entries(copy) ? TextForLanguages(copy, languages) : TextOf(copy, "");
    if (!Entries(copy)) {
      if (const auto* plain = copy.As<std::string>()) text = *plain;
    }
    if (text) {
      // The system named is the lower end of the disabled range: with "MinimumOS" 10.15, "Not for
      // %@" becomes "Not for OS X v10.15".
      if (Contains(*text, "%@") && systemText) text = ReplaceAll(*text, "%@", "OS X v" + *systemText);
      converted.Set("ApplicationDescription", Text(*text));
    }
  }
  ResolveLanguage(converted, "DisplayName", languages);
  for (const char* key : {"MinimumOS", "ApplicationDescription", "DisplayName"}) {
    if (!Has(converted, key)) return std::nullopt;
  }
  return converted;
}

// Fills the manager's software information from the file at `url`. Failures are only logged, so
// the driver lists that DriverUpdateRequest reads next are still asked for.
static void ReadDriverInformationFile(const std::string& url, const Request& request) {
  if (!request.IsOnline()) return;
  if (url.empty()) {
    WriteLog("error *** Acquire software information create URL Faild");
    return;
  }
  const platform::http::Result reply = platform::http::Get(url, request.ExchangeOptions());
  if (!reply.Ok()) {
    WriteLog("error *** Acquire software information access Faild [" + reply.message + "].");
    return;
  }
  std::optional<PropertyList> file;
  if (const auto local = SettingModeManager::Shared().OxuInfoFilePath()) {
    // The local file stands in for the content only: the download before it must still have
    // succeeded.
    file = ReadDictionaryFile(*local, platform::http::kMaxReplyBytes);  // in the reply's place
  } else {
    file = ReadReplyDictionary(reply.response.body);
  }
  PropertyList sections;
  for (const char* name :
       {"PrinterDriverInfo", "ScannerDriverInfo", "PSDriverInfo", "LPDriverInfo", "PSDriverForLPInfo", "MANUAL1"}) {
    // A file that could not be read takes the same way: each section is then null and is logged as
    // missing.
    if (auto section = ConvertDriverSection(file ? file->Find(name) : nullptr)) {
      sections.Set(name, *section);
    } else {
      WriteLog("!!! Cannot Get info [" + std::string(name) + "].");
    }
  }
  // With no usable section the manager is not called, so this file replaces nothing there.
  if (EntryCount(sections) > 0) DriverInfoManager::Shared().SetSoftwareInfo(sections);
}

// Reads the information file first, then the driver lists one after another, and runs the checks
// once all of that is in the manager. Without an address for the information file neither the
// lists nor the checks are run, and no error is set.
void DriverUpdateRequest::Execute() {
  SendStart();
  DriverInfoManager& manager = DriverInfoManager::Shared();
  if (const auto url = manager.SoftwareInfoPath(); !url) {
    WriteLog("error *** Driver info file URL is not exist.");
  } else {
    ReadDriverInformationFile(*url, *this);
    for (DriverListKind kind :
         {DriverListKind::kPrinter, DriverListKind::kScannerAio, DriverListKind::kPsDriver, DriverListKind::kLpDriver,
          DriverListKind::kScannerLa, DriverListKind::kPsDriverForLp, DriverListKind::kManual}) {
      RunDriverList(kind, this);
    }
    manager.RunAllChecks();
  }
  SendEnd();
}

// Sets the error alone; lists already handed to DriverInfoManager are not taken back.
void DriverUpdateRequest::Cancel() { SetRequestError(Failure(domain::kDriverUpdate, 1, "cancelled")); }

}  // namespace update
