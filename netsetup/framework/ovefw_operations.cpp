// What the framework object works out itself: texts through its string provider, path macros and localized paths,
// the user-interface options, and the versions that its configuration names.
#include <string>

#include "net/base/api/file_utility.h"
#include "netsetup/base/api/localize_utility.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_manager.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace {

constexpr const char* kRootMacro = "$(FWROOT_DIR)";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// --- strings, resources and help ---

COVString COVEFW::GetStringID(const char* key) const {
  COVString result(key);
  ovefw::QueryBorder([&] { result = m_StringManager->GetStringID(key); });
  return result;
}

COVString COVEFW::GetString(const char* key) const {
  COVString result(key);
  ovefw::QueryBorder([&] {
    if (m_pStringProviderIF != nullptr) result = m_pStringProviderIF->GetString(key);
  });
  return result;
}

COVString COVEFW::GetStringEx(const char* key) const {
  COVString result(key);
  ovefw::QueryBorder([&] {
    result = m_StringManager->GetStringID(key);
    if (m_pStringProviderIF == nullptr) return;
    std::string text(m_pStringProviderIF->GetString(result).View());
    const bool scanner = m_AppSequenceManager->IsSingleScanModel();
    const COVString label = m_pStringProviderIF->GetString(scanner ? "LBL_SCANNER" : "LBL_PRINTER");
    const COVString shortLabel = m_pStringProviderIF->GetString(scanner ? "LBL_SCANNER_S" : "LBL_PRINTER_S");
    ReplaceAll(text, "%PRODUCT%", label.View());
    ReplaceAll(text, "%product%", shortLabel.View());
    result = COVString(text);
  });
  return result;
}

COVString COVEFW::GetLangCode() const {
  return ovefw::QueryBorder(
      COVString(), [&] { return m_pStringProviderIF != nullptr ? m_pStringProviderIF->GetLangCode() : COVString(); });
}

bool COVEFW::IsRightToLeftLanguage() const {
  return ovefw::QueryBorder(
      false, [&] { return m_pStringProviderIF != nullptr && m_pStringProviderIF->IsRightToLeftLanguage(); });
}

COVString COVEFW::GetResourceFilePath(const char* id) const {
  COVString result(id);
  ovefw::QueryBorder([&] { result = m_ResourceManager->GetResourceFilePath(id); });
  return result;
}

COVString COVEFW::GetResourceFileName(const char* id) const {
  COVString result(id);
  ovefw::QueryBorder([&] { result = m_ResourceManager->GetResourceFileName(id); });
  return result;
}

COVString COVEFW::GetHelpFilePath(const char* id) const {
  COVString result(id);
  ovefw::QueryBorder([&] { result = m_HelpManager->GetHelpFilePath(id); });
  return result;
}

COVString COVEFW::GetHelpFileName(const char* id) const {
  COVString result(id);
  ovefw::QueryBorder([&] { result = m_HelpManager->GetHelpFileName(id); });
  return result;
}

// --- paths ---

COVString COVEFW::GetPathString(const char* path) const {
  std::string expanded(m_CommunicationManager->GetPathString(path).View());
  if (expanded.starts_with(kRootMacro)) {
    expanded.replace(0, std::string_view(kRootMacro).size(), GetRootPath().View());
  }
  return COVString(expanded);
}

COVString COVEFW::GetLocalizedPathString(const char* folder, const char* file) const {
  COVLocalizeUtility localize;
  localize.SetRootPath(GetPathString(folder));
  localize.SetDefaultFolder("Default");
  if (m_strAcceptLang.GetLength() > 0) localize.SetAcceptLang(m_strAcceptLang, false);
  return localize.GetLocalizePath(file);
}

// --- user-interface options ---

bool COVEFW::uiOption(std::uint32_t bit) {
  if ((GetUIOptionFlags() & bit) != 0) return true;
  if (m_InitializeInfo.strDeviceInfoFilePath.GetLength() == 0) return false;
  COVString text;
  if (!GetDeviceProtertyFromXML("ovs_hui", text) || text.GetLength() == 0) return false;
  std::uint32_t flags = 0;
  if (!text.HexStringToUInt32(flags)) flags = 0;
  return (flags & bit) != 0;
}

bool COVEFW::IsSkipFirewall() { return uiOption(OVEFW_UIOPTION_SKIP_FIREWALL); }
bool COVEFW::IsSkipComplateDialog() { return uiOption(OVEFW_UIOPTION_SKIP_COMPLETE_DIALOG); }
bool COVEFW::IsSkipErrorDialog() { return uiOption(OVEFW_UIOPTION_SKIP_ERROR_DIALOG); }
bool COVEFW::IsHideWACProgress() { return uiOption(OVEFW_UIOPTION_HIDE_WAC_PROGRESS); }
bool COVEFW::IsChangeWACCancelBtnToBack() { return uiOption(OVEFW_UIOPTION_WAC_CANCEL_AS_BACK); }

// --- versions ---

void COVEFW::GetSupportAuthenticationVersion(int& major, int& minor) const {
  MakeAuthenticationVersion(GetSupportAuthenticationVersionString(), major, minor);
}
