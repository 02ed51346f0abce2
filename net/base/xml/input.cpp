/*
 * Turns the raw bytes of a stream into UTF-8 for the parser. Open guesses the encoding from the
 * first bytes, and Declare or EndDeclaration settles it where the guess was left open. From then
 * on Refill reads chunk after chunk, and Present translates or checks each one before it becomes
 * unread_. Until the encoding is decided the bytes are passed on raw, so that Decide can still
 * present the remainder again.
 */
#include "net/base/xml/input.h"

#include <algorithm>
#include <cstring>

#include "net/base/xml/translater.h"

namespace pxp {
namespace {

using namespace std::string_view_literals;

// Enough for a byte-order mark and "<?xml" in UTF-16.
constexpr std::int32_t kSniffedBytes = 12;

struct Signature {
  std::string_view mark;
  std::string_view declaration;
  PXP_Encoding encoding;
};

// The UTF-16 declarations need the sv suffix: as plain C strings they would end at their first
// zero byte.
constexpr Signature kSignatures[] = {
    {"\xEF\xBB\xBF", "<?xml", PXP_ENCODING_UTF8},
    {"\xFF\xFE", "<\0?\0x\0m\0l\0"sv, PXP_ENCODING_UTF16LE},
    {"\xFE\xFF", "\0<\0?\0x\0m\0l"sv, PXP_ENCODING_UTF16BE},
};

}  // namespace

std::int32_t MarkedInput::read(void* buffer, std::int32_t size) {
  if (ended_ || !buffer || size <= 0 || !HasSource()) return 0;
  // When the source ends or fails, a single marker byte is delivered in place of data, and later
  // calls return 0.
  if (const std::int32_t count = ReadSource(buffer, size); count > 0) return count;
  *static_cast<char*>(buffer) = kEndMarker;
  ended_ = true;
  return 1;
}

// The buffer must hold the sniffed bytes even when chunks are smaller, plus the cut character that
// Refill puts before a chunk.
Input::Input(std::size_t chunkSize, Input* previous)
    : chunkSize_(chunkSize),
      raw_(Recycle(previous ? &previous->raw_ : nullptr,
                   std::max<std::size_t>(chunkSize, kSniffedBytes) + PXP_EncodeTranslater::kMaxCutBytes)) {}

bool Input::Open(PXP_InputStream& stream) {
  std::int32_t size = 0;
  while (size < kSniffedBytes) {
    const std::int32_t count = stream.read(raw_.data() + size, kSniffedBytes - size);
    if (count < 0 && size == 0) return false;
    // A failure after some bytes have arrived counts as the end of the sniffing, not as a failed
    // open.
    if (count <= 0) break;
    size += count;
  }
  stream_ = &stream;

  unread_ = std::string_view(raw_.data(), size);
  PXP_Encoding encoding = PXP_ENCODING_UTF8;
  for (const Signature& signature : kSignatures) {
    const bool marked = unread_.starts_with(signature.mark);
    if (marked) unread_.remove_prefix(signature.mark.size());
    hasDeclaration_ = unread_.starts_with(signature.declaration);
    if (!marked && !hasDeclaration_) continue;
    // "<?xml" in single bytes without a mark fits several encodings, so the declaration has to
    // decide. A mark, or the zero bytes of UTF-16, settles it at once.
    encoding = marked || signature.encoding != PXP_ENCODING_UTF8 ? signature.encoding : PXP_ENCODING_UNDECIDED;
    break;
  }
  Decide(encoding);
  return true;
}

bool Input::Declare(std::string_view name) {
  if (encoding_ == PXP_ENCODING_UNDECIDED) {
    if (name == "UTF-8") Decide(PXP_ENCODING_UTF8);
    if (name == "SHIFT_JIS") Decide(PXP_ENCODING_SHIFT_JIS);
    if (name == "EUC-JP") Decide(PXP_ENCODING_EUC_JP);
    return encoding_ != PXP_ENCODING_UNDECIDED;
  }
  if (encoding_ == PXP_ENCODING_UTF8) return name == "UTF-8";
  // The byte order is already known, so the plain name fits both orders, but a specific one must
  // agree with it.
  return name == "UTF-16" || name == (encoding_ == PXP_ENCODING_UTF16LE ? "UTF-16LE" : "UTF-16BE");
}

void Input::EndDeclaration() {
  if (encoding_ == PXP_ENCODING_UNDECIDED) Decide(PXP_ENCODING_UTF8);
}

// Until now unread_ has been raw bytes.
void Input::Decide(PXP_Encoding encoding) {
  encoding_ = encoding;
  if (encoding != PXP_ENCODING_UTF8 && encoding != PXP_ENCODING_UNDECIDED) {
    translated_ = Table<char>(raw_.size() * PXP_EncodeTranslater::kMaxGrowth);
    translater_.setEncoding(encoding);
  }
  Present(unread_, false);
}

void Input::Refill() {
  if (!stream_) {
    unread_ = std::string_view(&kEndMarker, 1);
    return;
  }
  const std::size_t kept = cut_.size();
  // The start of a cut character moves to the front and the next chunk is read right behind it,
  // which makes it whole. The areas may overlap, hence memmove.
  if (kept > 0) std::memmove(raw_.data(), cut_.data(), kept);
  // A read error is treated like the end of the stream.
  const std::int32_t count = std::max(stream_->read(raw_.data() + kept, static_cast<std::int32_t>(chunkSize_)), 0);
  if (count == 0) stream_ = nullptr;
  Present(std::string_view(raw_.data(), kept + count), count == 0);
}

void Input::Present(std::string_view raw, bool last) {
  unread_ = raw;
  if (translated_.size() > 0) {
    unread_ = std::string_view(translated_.data(), translater_.translate(raw, translated_.data(), last));
    cut_ = raw;
  }
  unread_ = unread_.substr(0, unread_.find('\0'));
  if (encoding_ == PXP_ENCODING_UTF8) CheckUtf8(unread_);
}

// Checks that lead and continuation bytes follow one another, but not how many there are.
void Input::CheckUtf8(std::string_view bytes) {
  using enum Utf8State;
  // The state is carried over from the previous chunk, since a character may be split between two:
  // C3 at the end of one is completed by A9 at the start of the next.
  Utf8State state = utf8State_;
  for (const char& c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool continues = (byte & 0xC0) == 0x80;
    if (continues ? state == kAfterSingleByte : state == kAfterLeadByte || byte >= 0xF8) {
      // UTF-8 is not translated, so the bytes lie in raw_ and can be overwritten there. In C3 41
      // the second byte is replaced, because a lead byte needs a continuation.
      raw_[&c - raw_.data()] = kEndMarker;
      break;
    }
    state = byte < 0x80 ? kAfterSingleByte : continues ? kAfterContinuation : kAfterLeadByte;
  }
  utf8State_ = state;
}

}  // namespace pxp
