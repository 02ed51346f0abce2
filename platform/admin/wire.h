// The helper's requests and replies on its standard input and output. A request is
//   'OXA1' length:u32 kind:u8 path target argument      each text a u32 length and its bytes
// and a reply 'OXR1' result:i32. The helper's first reply, result 0, says that it runs with the rights.
#pragma once

#include <optional>

#include "platform/admin/api/admin.h"
#include "platform/core/api/bytes.h"

namespace platform::admin::wire {

inline constexpr std::uint32_t kRequestMagic = 0x4F584131;  // 'OXA1'
inline constexpr std::uint32_t kReplyMagic = 0x4F585231;    // 'OXR1'
inline constexpr std::size_t kReplySize = 8;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint32_t kMaxBody = 3 * 4096 + 64;  // three paths of PATH_MAX and their lengths

Bytes EncodeRequest(const Step& step);
// The body's length from a header, or nullopt for a wrong magic or an oversized body.
std::optional<std::uint32_t> BodyLength(ByteSpan header);
// A step from a body; nullopt for an unknown kind, a text that runs past the body, bytes left over, or a NUL.
std::optional<Step> ParseBody(ByteSpan body);

Bytes EncodeReply(int result);
std::optional<int> ParseReply(ByteSpan reply);

}  // namespace platform::admin::wire
