#include "platform/admin/wire.h"

namespace platform::admin::wire {
namespace {

constexpr std::uint8_t kFirstKind = 1;
constexpr std::uint8_t kLastKind = 12;

std::optional<std::string> ReadText(ByteReader& in) {
  const std::uint32_t length = in.U32();
  if (in.Overran() || length > in.Remaining()) return std::nullopt;
  const std::string_view text = AsText(in.Take(length));
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

}  // namespace

Bytes EncodeRequest(const Step& step) {
  ByteWriter body;
  body.U8(static_cast<std::uint8_t>(step.kind));
  for (const std::string* text : {&step.path, &step.target, &step.argument}) {
    body.U32(static_cast<std::uint32_t>(text->size())).Text(*text);
  }
  const Bytes payload = body.Take();
  ByteWriter frame;
  frame.U32(kRequestMagic).U32(static_cast<std::uint32_t>(payload.size())).Put(payload);
  return frame.Take();
}

std::optional<std::uint32_t> BodyLength(ByteSpan header) {
  ByteReader in(header);
  const std::uint32_t magic = in.U32();
  const std::uint32_t length = in.U32();
  if (in.Overran() || magic != kRequestMagic || length > kMaxBody) return std::nullopt;
  return length;
}

std::optional<Step> ParseBody(ByteSpan body) {
  ByteReader in(body);
  const std::uint8_t kind = in.U8();
  if (in.Overran() || kind < kFirstKind || kind > kLastKind) return std::nullopt;
  Step step{.kind = static_cast<Step::Kind>(kind)};
  for (std::string* text : {&step.path, &step.target, &step.argument}) {
    auto read = ReadText(in);
    if (!read) return std::nullopt;
    *text = std::move(*read);
  }
  if (!in.AtEnd()) return std::nullopt;
  return step;
}

Bytes EncodeReply(int result) {
  ByteWriter frame;
  frame.U32(kReplyMagic).I32(result);
  return frame.Take();
}

std::optional<int> ParseReply(ByteSpan reply) {
  ByteReader in(reply);
  const std::uint32_t magic = in.U32();
  const std::int32_t result = in.I32();
  if (in.Overran() || magic != kReplyMagic) return std::nullopt;
  return result;
}

}  // namespace platform::admin::wire
