// Thin holders of event descriptors and a descriptor list, as the launch of a utility with parameters uses them,
// and opening an application with pass-through parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/events/api/apple_event.h"

namespace install::actions {

using platform::AEDesc;
using platform::OSErr;
using platform::OSType;

inline constexpr OSType kNullType = 'null';
inline constexpr OSType kRecordType = 'reco';
inline constexpr OSType kAnyType = '****';
// An index outside the list is a bad parameter like any other.
inline constexpr OSErr kIllegalIndex = platform::kBadParameter;

class UAppleEvent {
 public:
  static bool IsEmptyDesc(const AEDesc& desc);
  static bool IsRecord(const AEDesc& desc);
  static void SetEmptyDesc(AEDesc& desc);  // without disposing what it held
  static void DisposeDesc(AEDesc& desc);   // an empty descriptor is left alone
};

// Owns one descriptor; it is empty after construction and after Dispose.
class CAEDesc {
 public:
  CAEDesc() = default;
  CAEDesc(OSType type, const void* data, std::size_t size) { Create(type, data, size); }
  virtual ~CAEDesc() = default;
  CAEDesc(const CAEDesc&) = delete;
  CAEDesc& operator=(const CAEDesc&) = delete;

  OSErr Create(OSType type, const void* data, std::size_t size);
  void Attach(AEDesc desc);  // takes the descriptor over
  OSErr CopyFrom(const AEDesc& desc);
  OSErr CopyTo(CAEDesc& other) const;
  // True when what it holds is the empty descriptor.
  bool IsValid() const { return UAppleEvent::IsEmptyDesc(desc_); }
  virtual void Dispose() { UAppleEvent::DisposeDesc(desc_); }
  const AEDesc& Get() const { return desc_; }
  // Hooks for a holder that is set up or torn down in place: the first forgets what it held, the second disposes it.
  void InitializeClass() { UAppleEvent::SetEmptyDesc(desc_); }
  void CleanupClass() { Dispose(); }

 protected:
  AEDesc desc_;
};

// A descriptor list. Indexes count from 1; 0 appends.
class CAEDescList : public CAEDesc {
 public:
  OSErr Create(const void* factoring = nullptr, std::size_t size = 0);
  OSErr AddDesc(const AEDesc& desc, std::int32_t index);
  OSErr AddParam(OSType type, const void* data, std::size_t size, std::int32_t index);
  OSErr Delete(std::int32_t index);
  // `wanted` 0 takes any type; the keyword of a list item is always that of the direct object.
  OSErr GetNthDesc(std::int32_t index, OSType wanted, OSType* keyword, AEDesc* out) const;
  OSErr GetNthParam(std::int32_t index, void* buffer, std::size_t size, std::size_t* actual, OSType* type,
                    OSType wanted, OSType* keyword) const;
  std::int32_t CountItems() const;  // 0 for a descriptor that is no list
  // A list needs nothing set up or torn down beyond what its holder does.
  void InitializeClass() {}
  void CleanupClass() {}
};

class CLaunchService {
 public:
  static void InitializeClass() {}
  static void CleanupClass() {}
  // Opens the application with its launch flags and, when given, the pass-through parameters as the direct object
  // of the launch event. The status of the open request.
  static OSErr LaunchApp(const std::string& application, std::uint32_t flags, const AEDesc* passThrough);
};

}  // namespace install::actions
