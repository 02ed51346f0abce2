// The two choices that the interface offers as one code each, and the data source as several capabilities.
#include "scan/iif/capabilities.h"
#include "scan/iif/operations/composite.h"

namespace iif {
namespace {

// The values of CAP_OLFILMTYPE.
constexpr TW_UINT16 kPositive = 0, kNegative = 1, kMonoNegative = 3, kOtherFilm = 4;

// The values of CAP_OLAFLFILMTYPE.
constexpr TW_UINT16 kStripInLoader = 0, kMountedFilm = 1;

// Expects the class alone. A code that also carries a detail has to go through CodeClass first, as
// in SetDocumentSource.
bool IsFilm(std::uint32_t sourceClass) { return sourceClass == kDocFilmUnit || sourceClass == kDocFilmLoader; }

// A source that refuses the question counts as one without a loader.
bool HasFilmLoader(Session& session) {
  bool enabled = false;
  return CapAFLEnabled(session, CapOp::kGet, &enabled) && enabled;
}

// Not the inverse of FilmType(): callers know the lists as they have always been.
std::uint32_t FilmSource(std::uint32_t sourceClass, TW_UINT16 filmType) {
  switch (filmType) {
    case kPositive: return sourceClass | kDocPositiveFilm;
    case kNegative:
    // Types 1 and 3 share one entry, so a list with both shows the same code twice.
    case kMonoNegative: return sourceClass | kDocNegativeFilm;
    case kOtherFilm: return kDocOtherFilm;
    default: return kDocFlatbed;
  }
}

// Any detail that is not listed, including none at all, selects negative film.
TW_UINT16 FilmType(std::uint32_t source) {
  switch (CodeDetail(source)) {
    case kDocPositiveFilm: return kPositive;
    case kDocMonoNegativeFilm: return kMonoNegative;
    case kDocOtherFilm: return kOtherFilm;
    default: return kNegative;
  }
}

// These two fail only for an answer that cannot be read. A refusal means that there is nothing to add.
bool AddFilmSources(Session& session, ListBuilder& sources) {
  const auto answer = session.Ask(CAP_OLFILMTYPE, MSG_GET, TWON_ENUMERATION);
  if (!answer) return true;
  const auto types = answer->Items<TW_UINT16>(TWON_ENUMERATION);
  if (!types) return session.Fail(kIFBadValue);
  // Asked once, since the answer holds for the whole list: every film type is offered either for
  // the loader or for the film unit.
  const std::uint32_t sourceClass = HasFilmLoader(session) ? kDocFilmLoader : kDocFilmUnit;
  for (const TW_UINT16 type : *types) sources.Add(FilmSource(sourceClass, type));
  return true;
}

bool AddFeeder(Session& session, ListBuilder& sources) {
  // Only trying tells whether there is one.
  if (!session.SetFlag(CAP_FEEDERENABLED, true)) return true;
  const auto type = session.Ask(CAP_OLFEEDERTYPE, MSG_GET, TWON_ENUMERATION);
  if (!type) return true;
  const auto kind = type->Getvalue(MSG_GET);
  if (!kind) return session.Fail(kIFBadValue);
  if (*kind == kPhotoFeeder) {
    sources.Add(kDocPhotoFeeder);
    return true;
  }

  const auto answer = session.Ask(CAP_DUPLEX, MSG_GET, TWON_ONEVALUE);
  // A refusal means one side only. An answer whose value cannot be read leaves `duplex` empty and
  // fails below.
  const auto duplex = answer ? answer->Getvalue(MSG_GET) : TWDX_NONE;
  if (!duplex) return session.Fail(kIFBadValue);
  // The duplex kind is added to the feeder's code as its low bits. TWDX_NONE is 0 and leaves plain
  // kDocFeeder, which also stands for kinds beyond TWDX_2PASSDUPLEX.
  sources.Add(kDocFeeder | UpTo<TWDX_2PASSDUPLEX>(*duplex).value_or(TWDX_NONE));
  return true;
}

bool GetDocumentSource(Session& session, Handle& list) {
  bool filmUnit = false;
  if (!Negotiate(session, kTPUEnabled, CapOp::kGet, &filmUnit)) return false;
  ListBuilder sources;
  sources.Add(kDocFlatbed);
  // The flatbed is always the first entry. With a film unit enabled, the feeder is not even tried.
  return (filmUnit ? AddFilmSources : AddFeeder)(session, sources) && sources.HandOut(session, list);
}

bool SelectFlatbed(Session& session) {
  bool filmUnit = false;
  if (!Negotiate(session, kTPUEnabled, CapOp::kGet, &filmUnit)) return false;
  // Without a film unit there is no light path to switch back. The result is not looked at; the
  // feeder's answer alone decides.
  if (filmUnit) session.SetNumber(ICAP_LIGHTPATH, TWLP_REFLECTIVE);
  return session.SetFlag(CAP_FEEDERENABLED, false);
}

bool SelectFilm(Session& session, std::uint32_t source) {
  if (!session.SetNumber(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE) || !session.SetNumber(CAP_OLFILMTYPE, FilmType(source)))
    return false;
  // Without a loader the film type completes the choice. With one, the source must also be told
  // whether the film is a strip in the loader or mounted.
  return !HasFilmLoader(session) ||
         session.SetNumber(CAP_OLAFLFILMTYPE, CodeClass(source) == kDocFilmLoader ? kStripInLoader : kMountedFilm);
}

bool SelectFeeder(Session& session, std::uint32_t source) {
  session.SetNumber(ICAP_LIGHTPATH, TWLP_REFLECTIVE);
  if (!session.SetFlag(CAP_FEEDERENABLED, true)) return false;
  if (source == kDocPhotoFeeder) return true;
  if (source == kDocFeeder) {
    // A feeder that scans one side only refuses even to have the second turned off.
    std::uint32_t duplex = TWDX_NONE;
    if (!Negotiate(session, kDuplex, CapOp::kGet, &duplex) || duplex == TWDX_NONE) return true;
  }
  // Plain kDocFeeder gets here only if the source can scan both sides, and then has the second
  // side turned off.
  return session.SetFlag(CAP_DUPLEXENABLED, source == kDocFeederOnePassDuplex || source == kDocFeederTwoPassDuplex);
}

bool SetDocumentSource(Session& session, std::uint32_t source) {
  if (source == kDocFlatbed) return SelectFlatbed(session);
  // Every code that is neither the flatbed nor film ends up at the feeder, unknown ones included.
  return IsFilm(CodeClass(source)) ? SelectFilm(session, source) : SelectFeeder(session, source);
}

// The depths on offer may depend on the pixel type, so each type is set in its turn.
bool GetImageType(Session& session, Handle& list) {
  const auto typeAnswer = session.Ask(ICAP_PIXELTYPE, MSG_GET, TWON_ENUMERATION);
  if (!typeAnswer) return false;
  const auto types = typeAnswer->Items<TW_UINT16>(TWON_ENUMERATION);
  if (!types) return session.Fail(kIFBadValue);

  ListBuilder imageTypes;
  for (const TW_UINT16 type : *types) {
    if (!session.SetNumber(ICAP_PIXELTYPE, type)) return false;
    const auto depthAnswer = session.Ask(ICAP_BITDEPTH, MSG_GET, TWON_ENUMERATION);
    if (!depthAnswer) return false;
    const auto depths = depthAnswer->Items<TW_UINT16>(TWON_ENUMERATION);
    if (!depths) return session.Fail(kIFBadValue);
    // The type goes above the 16 bits of the depth, counted from one so that 0 can mean a type
    // without a counterpart. RGB, which is 2 in TWAIN, at 24 bits gives 3 << 16 | 24, or 0x30018.
    for (const TW_UINT16 depth : *depths) imageTypes.Add(CountFromOne<TWPT_RGB + 1>(type).value_or(0) << 16 | depth);
  }
  // An empty list is a failure, and no error is set for it here.
  return imageTypes.Size() != 0 && imageTypes.HandOut(session, list);
}

bool SetImageType(Session& session, std::uint32_t code) {
  const auto type = static_cast<TW_UINT16>(CountFromZero<TWPT_RGB + 1>(code >> 16).value_or(TWPT_BW));
  // The pixel type must be set first, because the depths that the source accepts may depend on it.
  return session.SetNumber(ICAP_PIXELTYPE, type) && session.SetNumber(ICAP_BITDEPTH, CodeDetail(code));
}

bool ListOrSet(Session& session, CapOp op, void* value, bool (*list)(Session&, Handle&),
               bool (*set)(Session&, std::uint32_t)) {
  // For a set the pointer is the code itself, so a null one is the code 0 and must pass the gate.
  // Only a get needs a real address.
  if (!session.Admit({kGet | kSet}, op, value || op == CapOp::kSet)) return false;
  if (op == CapOp::kGet) return list(session, *static_cast<Handle*>(value));
  // The detour over uintptr_t is required: a 64-bit pointer cannot be cast straight to 32 bits.
  return set(session, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value)));
}

}  // namespace

bool CapDocumentSource(Session& session, CapOp op, void* value) {
  return ListOrSet(session, op, value, GetDocumentSource, SetDocumentSource);
}

bool CapImageType(Session& session, CapOp op, void* value) {
  return ListOrSet(session, op, value, GetImageType, SetImageType);
}

bool CapSetLightPath(Session& session, std::uint32_t sourceClass) {
  return session.SetNumber(ICAP_LIGHTPATH, IsFilm(sourceClass) ? TWLP_TRANSMISSIVE : TWLP_REFLECTIVE);
}

}  // namespace iif
