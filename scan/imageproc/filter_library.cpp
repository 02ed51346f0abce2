/*
 * Binds the entries of a filter library by name and forwards calls to them. The Init methods all
 * go through Open, which remembers the latest filter of its kind. FreeWxImFl uses that record to
 * close what is still open before it lets the library go, and loading again starts with the same
 * cleanup.
 */
#include "scan/imageproc/api/filter_library.h"

#include <string>

namespace {

// The entry names are put together from the kind, so "Focus" binds IMGFLT_InitFocus and
// IMGFLT_CloseFocus. The spelling passed in must match the library's.
template <class Kind>
void BindKind(platform::Bundle& bundle, const std::string& name, Kind& kind) {
  bundle.Bind(("IMGFLT_Init" + name).c_str(), kind.init);
  bundle.Bind(("IMGFLT_Close" + name).c_str(), kind.close);
}

// The address for the new filter is added as the last argument, after those of the caller. If
// nothing was made, the remembered filter stays, while the caller's pointer is set to null. The
// caller may pass null for `filter` and go by the status.
template <class Kind, class Filter, class... Arguments>
std::int16_t Open(Kind& kind, Filter** filter, Arguments... arguments) {
  Filter* made = nullptr;
  const std::int16_t status = CallOr(CWxImFl::kEntryMissing, kind.init, arguments..., &made);
  if (made) kind.open = made;
  if (filter) *filter = made;
  return status;
}

}  // namespace

bool FilterKitEntries::Bind(platform::Bundle& bundle) {
  OLVEX_BIND(bundle, IMGFLT_GetVersion);
  BindKind(bundle, "Focus", focus);
  BindKind(bundle, "Moire", moire);
  BindKind(bundle, "Resize", resize);
  BindKind(bundle, "DDEEnhance", enhance);
  BindKind(bundle, "DDEColor", color);
  BindKind(bundle, "DDEBin", bin);
  BindKind(bundle, "DDEAas", aas);
  // The result does not depend on which entries were found. An entry that is absent shows when it
  // is called, through the fallback value given to CallOr.
  return true;
}

bool CWxImFl::Init(platform::ResFileRef resourceFile) {
  ownFile_ = resourceFile;
  return LoadWxImFl();
}

bool CWxImFl::LoadWxImFl() {
  // Filters made by the earlier load are closed while its entries can still be called.
  FreeWxImFl();
  return Load();
}

void CWxImFl::FreeWxImFl() {
  // Given null, FilterKit would close the filter that someone else made last.
  const auto closeOpen = [this](auto&... kinds) { ((kinds.open ? Close(kinds, kinds.open) : 0), ...); };
  // This has to come before Free, because closing a filter calls into the library.
  closeOpen(entries_.focus, entries_.moire, entries_.resize, entries_.enhance, entries_.color, entries_.bin,
            entries_.aas);
  Free();
}

// Answers 0 when the entry is not bound.
std::int16_t CWxImFl::GetVersion() const { return CallOr<std::int16_t>(0, entries_.IMGFLT_GetVersion); }

// Needs the bundle to be set, as the library is looked for in its resources folder. `file` is
// written even when the lookup fails, so the returned error decides whether it can be used.
OSErr CWxImFl::MakeImgFilterLibFSSpec(FSSpec* file) {
  if (!file || !g_MyBundle) return platform::kBadParameter;
  const auto found = platform::FSSpecFromPosixPath(g_MyBundle->FolderPath(platform::BundleFolder::kResources) +
                                                   "/Olvex Scan ImgFlt Lib");
  *file = found.value;
  return found.error;
}

std::int16_t CWxImFl::InitFocus(const tagIMAGE_SETTING* image, const tagFILTER_SETTING* setting, std::uint8_t mode,
                                vFocus** filter) {
  return Open(entries_.focus, filter, image, setting, mode);
}

// The arguments are handed on in the order in which the library's entry takes them, so neither
// their order nor their types can change here alone. The same holds for the other Init methods.
std::int16_t CWxImFl::InitMoire(const tagIMAGE_SETTING* image, const tagFILTER_SETTING* setting, std::uint8_t mode,
                                std::int64_t resolution, std::int64_t maxResolution, vUMOIRE** filter) {
  return Open(entries_.moire, filter, image, setting, mode, resolution, maxResolution);
}

std::int16_t CWxImFl::InitResize(const tagIMAGE_SETTING* image, std::uint8_t type, vResize** filter) {
  return Open(entries_.resize, filter, image, type);
}

std::int16_t CWxImFl::InitDDEEnhance(const tagIMAGE_SETTING* image, const tagTXTENHSINFO* info, vDDEEnhance** filter) {
  return Open(entries_.enhance, filter, image, info);
}

std::int16_t CWxImFl::InitDDEColor(const tagIMAGE_SETTING* image, const tagCOLOR_SETTING* info, vDDEColor** filter) {
  return Open(entries_.color, filter, image, info);
}

std::int16_t CWxImFl::InitDDEBin(const tagIMAGE_SETTING* image, const tagDDEBININFO* info, vDDEBin** filter) {
  return Open(entries_.bin, filter, image, info);
}

std::int16_t CWxImFl::InitDDEAas(const tagIMAGE_SETTING* image, const tagDDEAASINFO* info, vDDEAas** filter) {
  return Open(entries_.aas, filter, image, info);
}
