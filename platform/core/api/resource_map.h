// The contents of a resource file. ../README.md describes the file format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/types.h"

namespace platform {

struct Resource {
  OSType type;
  std::int16_t id;
  std::string name;
  Bytes data;

  bool operator==(const Resource&) const = default;
};

struct ResourceMap {
  // kDamagedFile unless the bytes are one whole resource file.
  static Result<ResourceMap> Parse(ByteSpan bytes);
  Bytes Serialize() const;

  const Resource* Find(OSType type, std::int16_t id) const;

  // Replaces the resource of that type and id, or adds one at the end.
  void Put(Resource resource);
  bool Remove(OSType type, std::int16_t id);

  bool operator==(const ResourceMap&) const = default;

  OSType fileType = 'rsrc';
  OSType creator = 0x3F3F3F3F;  // Four question marks.
  std::vector<Resource> resources;
};

}  // namespace platform
