/*
 * Exposes the image filters through plain functions, with creation and destruction shared by two
 * templates. Init builds a filter in malloc memory, hands its interface to the caller and also
 * notes it in `stored`, which has one slot for each filter class. Calls that take no object, such
 * as IMGFLT_Resize_Zoom, act on that slot, so they reach the filter of their kind created last,
 * and an Init must come first. The slots are plain globals without a lock, so threads that share a
 * kind have to take turns. Every entry point runs its body inside platform::ExportGuard.
 */
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "imaging/filters/document/color_filter.h"
#include "imaging/filters/document/tone_filter.h"
#include "imaging/filters/moire.h"
#include "platform/core/api/export.h"

namespace imgflt {
namespace {

// Pairs with FilterDisposePtr: memory from malloc must go back through free, never through delete,
// which is why Init uses placement new and Close runs the destructor by hand.
void* FilterNewPtr(std::size_t bytes) { return std::malloc(bytes); }
void FilterDisposePtr(void* block) { std::free(block); }

// The filter of each kind that was created last.
template <class Filter>
Filter* stored = nullptr;

// Callers name `Filter`, while `Interface` is deduced from `out`. A null `out` is accepted, and
// the new object can then be reached through `stored` alone.
template <class Filter, class Interface, class... Arguments>
std::int32_t Init(Interface** out, const Arguments&... arguments) {
  // Owns the raw memory while the constructor runs. If that throws, the block is freed and
  // `stored` keeps its earlier value, because the assignment has not happened yet.
  std::unique_ptr<void, decltype(&FilterDisposePtr)> block(FilterNewPtr(sizeof(Filter)), FilterDisposePtr);
  // An earlier object of the same kind is not destroyed here. It lives on until its own pointer is
  // passed to Close.
  stored<Filter> = block ? new (block.get()) Filter(arguments...) : nullptr;
  // Text enhancement alone leaves its caller's pointer alone when there is no memory.
  if (out && (block || !std::is_same_v<Filter, DDEEnhance>)) *out = stored<Filter>;
  // Releasing gives up ownership and tests for success in one step. Before this point the block
  // would still be freed on return.
  return block.release() ? kDone : kNoMemory;
}

// A null `object` means the filter created last; if there is none either, nothing is destroyed and
// the result is still kDone.
template <class Filter, class Interface>
std::int32_t Close(Interface* object) {
  // The cast back to the concrete class yields the address that Init got from malloc, even if the
  // interface is not at the object's start, and free needs exactly that address.
  if (Filter* const filter = object ? static_cast<Filter*>(object) : stored<Filter>) {
    std::destroy_at(filter);
    FilterDisposePtr(filter);
  }
  // The slot is emptied whichever object was closed. After creating A and then B, closing A leaves
  // B alive, but calls without an object no longer find it, and B must be closed by its own
  // pointer.
  stored<Filter> = nullptr;
  return kDone;
}

}  // namespace
}  // namespace imgflt

using namespace imgflt;

std::int32_t IMGFLT_GetVersion() {
  return platform::ExportGuard(kVersion, [&] { return kVersion; });
}

// As in the other Init functions, the setting structures are dereferenced unchecked, so they must
// not be null. Parameter values are not judged here: Focus reports bad ones when the first band is
// filtered.
std::int32_t IMGFLT_InitFocus(const tagIMAGE_SETTING* setting, const tagFILTER_SETTING* filter, std::uint8_t mode,
                              vFocus** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<Focus>(out, *setting, *filter, mode); });
}

std::int32_t IMGFLT_InitMoire(const tagIMAGE_SETTING* setting, const tagFILTER_SETTING* filter, std::uint8_t mode,
                              std::int64_t firstLimit, std::int64_t secondLimit, vUMOIRE** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory},
                               [&] { return Init<UMOIRE>(out, *setting, *filter, mode, firstLimit, secondLimit); });
}

std::int32_t IMGFLT_InitResize(const tagIMAGE_SETTING* setting, std::uint8_t method, vResize** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<Resize>(out, *setting, method); });
}

std::int32_t IMGFLT_InitDDEColor(const tagIMAGE_SETTING* setting, const tagCOLOR_SETTING* color, vDDEColor** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<DDEColor>(out, *setting, *color); });
}

std::int32_t IMGFLT_InitDDEEnhance(const tagIMAGE_SETTING* setting, const tagTXTENHSINFO* info, vDDEEnhance** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<DDEEnhance>(out, *setting, *info); });
}

std::int32_t IMGFLT_InitDDEBin(const tagIMAGE_SETTING* setting, const tagDDEBININFO* info, vDDEBin** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<DDEBin>(out, *setting, *info); });
}

std::int32_t IMGFLT_InitDDEAas(const tagIMAGE_SETTING* setting, const tagDDEAASINFO* info, vDDEAas** out) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] { return Init<DDEAas>(out, *setting, *info); });
}

std::int32_t IMGFLT_CloseFocus(vFocus* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<Focus>(object); });
}
std::int32_t IMGFLT_CloseMoire(vUMOIRE* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<UMOIRE>(object); });
}
std::int32_t IMGFLT_CloseResize(vResize* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<Resize>(object); });
}
std::int32_t IMGFLT_CloseDDEColor(vDDEColor* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<DDEColor>(object); });
}
std::int32_t IMGFLT_CloseDDEEnhance(vDDEEnhance* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<DDEEnhance>(object); });
}
std::int32_t IMGFLT_CloseDDEBin(vDDEBin* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<DDEBin>(object); });
}
std::int32_t IMGFLT_CloseDDEAas(vDDEAas* object) {
  return platform::ExportGuard(kNoMemory, [&] { return Close<DDEAas>(object); });
}

std::int32_t IMGFLT_Focus_FocusFilter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  return platform::ExportGuard(std::int32_t{kNoMemory},
                               [&] { return stored<Focus> ? stored<Focus>->FocusFilter(in, out) : kBadParameter; });
}

// Zero is the answer when no filter exists, but also when Focus already holds enough lines, so it
// does not tell the two apart.
std::int64_t IMGFLT_Focus_GetSendInLine(std::int64_t wanted) {
  return platform::ExportGuard(std::int64_t{0},
                               [&] { return stored<Focus> ? stored<Focus>->GetSendInLine(wanted) : 0; });
}

// Without a filter this answers kNoMemory, unlike the neighbouring calls, which answer
// kBadParameter.
std::int32_t IMGFLT_Focus_ReviseUSM(const tagREVISE_PARMS* revise) {
  return platform::ExportGuard(std::int32_t{kNoMemory},
                               [&] { return stored<Focus> ? stored<Focus>->ReviseUSM(revise) : kNoMemory; });
}

std::int32_t IMGFLT_Focus_MakeClippingTable(const std::uint8_t* curves, std::uint32_t numerator,
                                            std::uint32_t denominator, std::uint32_t threshold) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] {
    return stored<Focus> ? stored<Focus>->MakeClippingTable(curves, numerator, denominator, threshold) : kBadParameter;
  });
}

std::int32_t IMGFLT_Focus_MakeLimitParam(const std::uint32_t* points, std::uint32_t value) {
  return platform::ExportGuard(std::int32_t{kNoMemory}, [&] {
    return stored<Focus> ? stored<Focus>->MakeLimitParam(points, value) : kBadParameter;
  });
}

std::int32_t IMGFLT_Moire_RemoveMoire(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  return platform::ExportGuard(std::int32_t{kNoMemory},
                               [&] { return stored<UMOIRE> ? stored<UMOIRE>->RemoveMoire(in, out) : kBadParameter; });
}

std::int64_t IMGFLT_Moire_GetSendInLine(std::int64_t wanted) {
  return platform::ExportGuard(std::int64_t{0},
                               [&] { return stored<UMOIRE> ? stored<UMOIRE>->GetSendInLine(wanted) : 0; });
}

std::int32_t IMGFLT_Resize_Zoom(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  return platform::ExportGuard(std::int32_t{kNoMemory},
                               [&] { return stored<Resize> ? stored<Resize>->Zoom(in, out) : kBadParameter; });
}

// Asks the same object that IMGFLT_Resize_Zoom will use, provided that no other Resize is created
// or closed in between.
std::int64_t IMGFLT_Resize_GetSendInLine(std::int64_t wanted) {
  return platform::ExportGuard(std::int64_t{0},
                               [&] { return stored<Resize> ? stored<Resize>->GetSendInLine(wanted) : 0; });
}
