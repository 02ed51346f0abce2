#include "install/actions/api/apple_event_util.h"

#include <cstring>

#include "platform/core/api/fsspec.h"
#include "platform/events/api/programs.h"

namespace install::actions {

bool UAppleEvent::IsEmptyDesc(const AEDesc& desc) {
  return desc.type == kNullType && desc.data.empty() && desc.items.empty();
}

bool UAppleEvent::IsRecord(const AEDesc& desc) { return desc.type == kRecordType; }

void UAppleEvent::SetEmptyDesc(AEDesc& desc) { desc = AEDesc{}; }

void UAppleEvent::DisposeDesc(AEDesc& desc) {
  if (!IsEmptyDesc(desc)) desc = AEDesc{};
}

OSErr CAEDesc::Create(OSType type, const void* data, std::size_t size) {
  Dispose();
  if (!data && size != 0) return platform::kBadParameter;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  desc_ = AEDesc::Of(type, std::span(bytes, bytes ? size : 0));
  return platform::kNoErr;
}

void CAEDesc::Attach(AEDesc desc) {
  Dispose();
  desc_ = std::move(desc);
}

OSErr CAEDesc::CopyFrom(const AEDesc& desc) {
  Dispose();
  desc_ = desc;
  return platform::kNoErr;
}

OSErr CAEDesc::CopyTo(CAEDesc& other) const { return other.CopyFrom(desc_); }

OSErr CAEDescList::Create(const void* /*factoring*/, std::size_t /*size*/) {
  Dispose();
  desc_ = AEDesc::List({});
  return platform::kNoErr;
}

OSErr CAEDescList::AddDesc(const AEDesc& desc, std::int32_t index) {
  if (desc_.type != platform::kListType) return platform::kWrongDescriptorType;
  const auto count = static_cast<std::int32_t>(desc_.items.size());
  if (index == 0 || index == count + 1) {
    desc_.items.push_back(desc);
  } else if (index >= 1 && index <= count) {
    desc_.items[static_cast<std::size_t>(index - 1)] = desc;
  } else {
    return kIllegalIndex;
  }
  return platform::kNoErr;
}

OSErr CAEDescList::AddParam(OSType type, const void* data, std::size_t size, std::int32_t index) {
  if (!data && size != 0) return platform::kBadParameter;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return AddDesc(AEDesc::Of(type, std::span(bytes, bytes ? size : 0)), index);
}

OSErr CAEDescList::Delete(std::int32_t index) {
  if (desc_.type != platform::kListType) return platform::kWrongDescriptorType;
  if (index < 1 || index > static_cast<std::int32_t>(desc_.items.size())) return kIllegalIndex;
  desc_.items.erase(desc_.items.begin() + (index - 1));
  return platform::kNoErr;
}

OSErr CAEDescList::GetNthDesc(std::int32_t index, OSType wanted, OSType* keyword, AEDesc* out) const {
  if (desc_.type != platform::kListType) return platform::kWrongDescriptorType;
  if (index < 1 || index > static_cast<std::int32_t>(desc_.items.size())) return kIllegalIndex;
  const AEDesc& item = desc_.items[static_cast<std::size_t>(index - 1)];
  if (wanted != 0 && wanted != kAnyType && wanted != item.type) return platform::kWrongDescriptorType;
  if (keyword) *keyword = platform::kDirectObject;
  if (out) *out = item;
  return platform::kNoErr;
}

OSErr CAEDescList::GetNthParam(std::int32_t index, void* buffer, std::size_t size, std::size_t* actual, OSType* type,
                               OSType wanted, OSType* keyword) const {
  AEDesc item;
  const OSErr error = GetNthDesc(index, wanted, keyword, &item);
  if (error != platform::kNoErr) return error;
  if (type) *type = item.type;
  if (actual) *actual = item.data.size();
  if (buffer) std::memcpy(buffer, item.data.data(), std::min(size, item.data.size()));
  return platform::kNoErr;
}

std::int32_t CAEDescList::CountItems() const {
  return desc_.type == platform::kListType ? static_cast<std::int32_t>(desc_.items.size()) : 0;
}

OSErr CLaunchService::LaunchApp(const std::string& application, std::uint32_t /*flags*/, const AEDesc* passThrough) {
  if (application.empty()) return platform::kBadParameter;
  platform::AppleEvent launch{.eventClass = 'aevt', .eventId = 'oapp'};
  if (passThrough) launch.parameters[platform::kDirectObject] = *passThrough;
  return platform::LaunchApplication(platform::FileRef(application), passThrough ? &launch : nullptr);
}

}  // namespace install::actions
