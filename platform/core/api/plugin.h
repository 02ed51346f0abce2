// Plug-ins with COM-style interfaces: a bundle whose Info.plist names its factories ("CFPlugInFactories", factory
// UUID -> the name of an export) and the types they make ("CFPlugInTypes", type UUID -> factory UUIDs). A factory is
// called with the type and answers an instance: a pointer to a pointer to an IUnknown-shaped table, with one
// reference that the caller owns. Also: a class of a bundle looked up by its name.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api/bundle.h"

namespace platform {

// Sixteen bytes, written as text in the form 0A4EA960-53B8-11D6-9E3D-003065F95C1E.
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Either case of hexadecimal digit; nothing but the 36 characters of that form.
  static std::optional<Uuid> Parse(std::string_view text);
  std::string Text() const;  // Upper case.
  bool operator==(const Uuid&) const = default;
};

// 00000000-0000-0000-C000-000000000046.
inline constexpr Uuid kIUnknownUuid{{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The first entries of every instance's table. QueryInterface answers 0 and the interface, with a reference
// added, or a non-zero code and null.
struct IUnknownVTbl {
  void* reserved;
  std::int32_t (*QueryInterface)(void* self, Uuid iid, void** out);
  std::uint32_t (*AddRef)(void* self);
  std::uint32_t (*Release)(void* self);
};
static_assert(offsetof(IUnknownVTbl, QueryInterface) == sizeof(void*));
static_assert(offsetof(IUnknownVTbl, Release) == 3 * sizeof(void*));

inline constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002u);

// An instance that is no more than its table and a count of its references, the table first, as an interface pointer
// points to it. It is made with one reference; the last Release deletes it.
struct CountedInstance {
  const IUnknownVTbl* table;
  std::atomic<std::uint32_t> references{1};

  static std::uint32_t AddRef(void* self) { return ++static_cast<CountedInstance*>(self)->references; }
  static std::uint32_t Release(void* self) {
    auto* instance = static_cast<CountedInstance*>(self);
    const std::uint32_t left = --instance->references;
    if (left == 0) delete instance;
    return left;
  }
};

// A factory export: the instance for `type`, or null.
using PlugInFactory = void*(const Uuid* type);

inline constexpr char kPlugInFactoriesKey[] = "CFPlugInFactories";
inline constexpr char kPlugInTypesKey[] = "CFPlugInTypes";

class PlugIn {
 public:
  // Null when no bundle lies at the path. Reads the tables; loads no code.
  static std::unique_ptr<PlugIn> Create(const std::string& path);

  Bundle& GetBundle() const { return *bundle_; }

  // The factories that the bundle names for the type, in its order, that it also names an export for.
  std::vector<Uuid> FactoriesForType(const Uuid& type) const;

  // Loads the code and calls the factory's export; null when the factory is not one of the type's, its export is
  // missing, or it makes nothing.
  void* CreateInstance(const Uuid& factory, const Uuid& type);

 private:
  explicit PlugIn(BundlePtr bundle) : bundle_(std::move(bundle)) {}

  BundlePtr bundle_;
  std::vector<std::pair<Uuid, std::string>> factories_;
  std::vector<std::pair<Uuid, std::vector<Uuid>>> types_;
};

// A class of a bundle by its name is the export NAME_Create.
std::string ClassCreateEntry(std::string_view className);

template <class Function>
bool BindClass(Bundle& bundle, std::string_view className, Function*& create) {
  return bundle.Bind(ClassCreateEntry(className).c_str(), create);
}

}  // namespace platform
