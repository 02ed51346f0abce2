/*
 * Turns a resource map into bytes and back, and finds, replaces or removes its resources by type
 * and id. A header comes first, then the resources, then a checksum of all before it; Parse has to
 * read the fields in the order in which Serialize writes them.
 */
#include "platform/core/api/resource_map.h"

#include <zlib.h>

#include <algorithm>

namespace platform {
namespace {

constexpr OSType kMagic = 'OLRF';
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kChecksumBytes = 4;

std::uint32_t Checksum(ByteSpan bytes) { return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size())); }

auto Named(OSType type, std::int16_t id) {
  return [=](const Resource& resource) { return resource.type == type && resource.id == id; };
}

}  // namespace

Result<ResourceMap> ResourceMap::Parse(ByteSpan bytes) {
  ByteReader in(bytes);
  if (in.U32() != kMagic || in.U16() != kVersion) return {.error = kDamagedFile};
  ResourceMap map{.fileType = in.U32(), .creator = in.U32()};
  // The count is the file's own claim, so a read past the end stops the loop too.
  for (std::uint32_t count = in.U32(); count > 0 && !in.Overran(); --count) {
    Resource resource{.type = in.U32(), .id = in.I16(), .name = std::string(in.Pascal())};
    const ByteSpan data = in.Take(in.U32());
    resource.data.assign(data.begin(), data.end());
    map.resources.push_back(std::move(resource));
  }
  // Exactly the checksum must be left: without resources the fields take 18 bytes, the file 22.
  if (in.Remaining() != kChecksumBytes) return {.error = kDamagedFile};
  // Computed before the next read moves the position past the covered bytes.
  const std::uint32_t checksum = Checksum(bytes.first(in.Position()));
  if (in.U32() != checksum) return {.error = kDamagedFile};
  return {std::move(map)};
}

Bytes ResourceMap::Serialize() const {
  ByteWriter out;
  out.U32(kMagic).U16(kVersion).U32(fileType).U32(creator).U32(static_cast<std::uint32_t>(resources.size()));
  for (const Resource& resource : resources) {
    out.U32(resource.type).I16(resource.id).Pascal(resource.name);
    out.U32(static_cast<std::uint32_t>(resource.data.size())).Put(resource.data);
  }
  return out.U32(Checksum(out.Written())).Take();
}

const Resource* ResourceMap::Find(OSType type, std::int16_t id) const {
  const auto found = std::ranges::find_if(resources, Named(type, id));
  return found == resources.end() ? nullptr : &*found;
}

void ResourceMap::Put(Resource resource) {
  const auto old = std::ranges::find_if(resources, Named(resource.type, resource.id));
  (old == resources.end() ? resources.emplace_back() : *old) = std::move(resource);
}

// Takes out every match, since Parse lets a repeated pair in; Find and Put stop at the first.
bool ResourceMap::Remove(OSType type, std::int16_t id) { return std::erase_if(resources, Named(type, id)) > 0; }

}  // namespace platform
