/*
 * Checks and reads the containers that hosts send, and builds the ones that answer them.
 * HostContainer keeps a view of the handle's bytes, not a copy, so the handle must outlive it; its
 * reads go through At, which turns a handle that is too short into an empty optional. Answer
 * writes the item type, the header and the items one after another into a new handle.
 */
#include "scan/twain/capabilities/host_container.h"

#include <algorithm>

namespace {

bool CanStandFor(TW_UINT16 sent, TW_UINT16 wanted) {
  switch (wanted) {
    case TWTY_INT16:
    case TWTY_UINT16: return sent == TWTY_INT16 || sent == TWTY_UINT16;
    case TWTY_UINT32: return sent == TWTY_INT32 || sent == TWTY_UINT32;
    default: return sent == wanted;
  }
}

}  // namespace

HostContainer::HostContainer(const TW_CAPABILITY& cap)
    : conType_(cap.ConType), bytes_(platform::HandleBytes(cap.hContainer)) {}

bool HostContainer::Is(TW_UINT16 conType, TW_UINT16 itemType) const {
  const auto sent = At<TW_UINT16>(0);
  return conType_ == conType && sent && CanStandFor(*sent, itemType);
}

std::optional<TW_UINT32> HostContainer::Count(std::size_t itemSize) const {
  const std::size_t list = conType_ == TWON_ARRAY ? kArrayList : kEnumerationList;
  const auto count = At<TW_UINT32>(offsetof(TW_ARRAY, NumItems));
  // The size test comes first because it also proves that NumItems could be read. Dividing avoids
  // the overflow that a huge count times itemSize could cause: 10 bytes of 4-byte items allow a
  // count of 2.
  if (bytes_.size() < list || *count > (bytes_.size() - list) / itemSize) return std::nullopt;
  return count;
}

std::optional<TW_UINT32> HostContainer::CurrentIndex(std::size_t itemSize) const {
  const auto count = Count(itemSize);
  if (!count) return std::nullopt;
  const auto current = At<TW_UINT32>(offsetof(TW_ENUMERATION, CurrentIndex));
  const auto byDefault = At<TW_UINT32>(offsetof(TW_ENUMERATION, DefaultIndex));
  return *current < *count && *byDefault < *count ? current : std::nullopt;
}

Condition Answer(TW_CAPABILITY& cap, TW_UINT16 conType, TW_UINT16 itemType, std::span<const TW_UINT32> header,
                 std::span<const std::byte> items) {
  // Hosts read the last item of a list as 32 bits, whatever its size.
  const std::size_t slack = conType == TWON_ENUMERATION || conType == TWON_ARRAY ? 3 : 0;
  const TW_HANDLE handle = platform::NewHandle(kOneValueItem + header.size_bytes() + items.size() + slack);
  if (!handle) return TWCC_LOWMEMORY;

  std::memcpy(*handle, &itemType, sizeof itemType);
  auto* next = reinterpret_cast<std::byte*>(*handle) + kOneValueItem;
  next = std::ranges::copy(std::as_bytes(header), next).out;
  std::ranges::copy(items, next);
  // The capability changes after the allocation has succeeded, so TWCC_LOWMEMORY leaves it as it
  // was.
  cap.ConType = conType;
  cap.hContainer = handle;
  return TWCC_SUCCESS;
}

TW_BOOL RequestedFlag(const TW_CAPABILITY& cap) {
  const HostContainer host(cap);
  if (host.Is(TWON_ONEVALUE, TWTY_BOOL)) return host.Item<TW_BOOL>().value_or(0);
  if (host.Is(TWON_RANGE, TWTY_BOOL)) return host.Item<TW_BOOL>(offsetof(TW_RANGE, CurrentValue)).value_or(0);
  return 0;
}

void ClearRequestedFlag(TW_CAPABILITY& cap) {
  cap.ConType = TWON_ONEVALUE;
  // A non-zero RequestedFlag has proved that these four bytes exist. A range is turned into a
  // one-value container, so the zero lands where its Item will be read.
  std::ranges::fill(platform::HandleBytes(cap.hContainer).subspan(kOneValueItem, sizeof(TW_UINT32)), 0);
}
