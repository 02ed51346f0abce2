#include "platform/core/property_list_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kBinaryMagic = "bplist";
// The trailer of a binary list: six unused bytes, the width of an offset and of a reference, the number of objects,
// the root's number and where the offset table begins.
constexpr std::size_t kTrailerBytes = 32;
constexpr std::size_t kUnusedTrailerBytes = 6;
// Object markers: the high four bits give the type, the low four a count, or 15 when an integer object follows.
constexpr std::uint8_t kArrayType = 0xA;
constexpr std::uint8_t kSetType = 0xC;
constexpr std::uint8_t kDictionaryType = 0xD;
constexpr std::uint8_t kIntegerType = 0x1;
constexpr std::uint8_t kDateMarker = 0x33;
constexpr std::uint8_t kAsciiType = 0x5;
constexpr std::uint8_t kUtf16Type = 0x6;
// An integer's low four bits give its width as a power of two: 16 bytes at most, which libplist cuts to 64 bits.
constexpr std::uint8_t kWidestInteger = 4;
constexpr std::uint8_t kEightBytes = 3;
constexpr std::uint8_t kCountFollows = 0xF;
constexpr std::uint64_t kNoObject = ~std::uint64_t{0};

class BinaryShape {
 public:
  BinaryShape(ByteSpan bytes, ShapeBounds bounds) : bytes_(bytes), bounds_(bounds) {}

  bool Tame(BinaryFacts* facts) {
    const bool tame = Follow();
    if (facts) *facts = facts_;
    return tame;
  }

 private:
  bool Follow() {
    if (bytes_.size() < kBinaryMagic.size() + 2 + kTrailerBytes) return false;
    ByteReader trailer(bytes_.subspan(bytes_.size() - kTrailerBytes));
    trailer.Skip(kUnusedTrailerBytes);
    offsetBytes_ = trailer.U8();
    referenceBytes_ = trailer.U8();
    const std::uint64_t objects = trailer.U64(), root = trailer.U64(), table = trailer.U64();
    const std::uint64_t objectsEnd = bytes_.size() - kTrailerBytes;
    if (!Width(offsetBytes_) || !Width(referenceBytes_) || root >= objects || table > objectsEnd ||
        objects > (objectsEnd - table) / offsetBytes_) {
      return false;
    }
    table_ = table;
    objectsEnd_ = table;
    states_.assign(objects, State{});
    return Walk(root);
  }

  struct State {
    bool entered = false, done = false;
    int height = 0;           // Levels below this object.
    std::uint64_t nodes = 0;  // Nodes of its unfolded tree.
  };
  // The references of a container, read from the bytes when wanted: a frame keeps no copy of them, as objects may
  // overlap, and every level of a deep path could otherwise hold its own copy of the same megabytes of references.
  struct References {
    std::uint64_t at = 0, count = 0;
  };
  struct Frame {
    std::uint64_t object;
    References references;
    std::uint64_t next = 0;
    int height = 0;           // Of what it names so far.
    std::uint64_t nodes = 1;  // Itself and what it names so far.
  };

  // Writers choose 1, 2, 4 or 8 bytes, but any width up to 8 is read, by libplist as well.
  static bool Width(std::uint8_t width) { return width >= 1 && width <= 8; }

  std::uint64_t Offset(std::uint64_t object) const {
    ByteReader in(bytes_.subspan(table_ + object * offsetBytes_, offsetBytes_));
    return in.Unsigned(offsetBytes_);
  }

  // The count in a marker's low four bits, or in the integer object after it.
  static std::uint64_t Count(ByteReader& in, std::uint8_t marker) {
    const std::uint64_t count = marker & 0xF;
    if (count != kCountFollows) return count;
    const std::uint8_t countMarker = in.U8();
    if (countMarker >> 4 != kIntegerType || (countMarker & 0xF) > 3) {
      in.Skip(in.Remaining() + 1);  // Overrun: no count.
      return 0;
    }
    return in.Unsigned(std::size_t{1} << (countMarker & 0xF));
  }

  // Whether a value that is no container reaches the caller whole and as it stands.
  bool SoundScalar(ByteReader& in, std::uint8_t marker) const {
    const std::uint8_t type = marker >> 4;
    if (type == kIntegerType) {
      const std::uint8_t widthPower = marker & 0xF;
      if (widthPower > kWidestInteger) return false;
      // Integers of one to four bytes are unsigned, those of eight signed. Of sixteen bytes, libplist keeps the low
      // eight: whole when the high ones extend the sign of a negative number or are zero, which leaves 2^63 to
      // 2^64-1 for an unsigned one. libplist hands either on as the same 64 bits, so a list may hold negative numbers
      // or unsigned ones past 2^63-1, not both.
      if (widthPower < kEightBytes) return true;
      const std::uint64_t high = widthPower == kWidestInteger ? in.U64() : 0, low = in.U64();
      if (in.Overran()) return false;
      const bool lowSign = low >> 63 != 0;
      if (widthPower == kWidestInteger && high != 0 && !(lowSign && high == ~std::uint64_t{0})) return false;
      if (lowSign) (widthPower == kWidestInteger && high == 0 ? facts_.bigUnsigned : facts_.negative) = true;
      return !(facts_.bigUnsigned && facts_.negative);
    }
    if (marker == kDateMarker) {
      const std::uint64_t bits = in.U64();
      double seconds = 0;
      std::memcpy(&seconds, &bits, sizeof seconds);
      // libplist gives a part of a second without its sign, and one just before 2001 comes out as 2001 itself.
      if (seconds > -1 && seconds < 0) return false;
      seconds = std::floor(seconds);
      return !in.Overran() && seconds >= std::numeric_limits<std::int32_t>::min() &&
             seconds <= std::numeric_limits<std::int32_t>::max();
    }
    if (type == kAsciiType || type == kUtf16Type) {
      const std::uint64_t count = Count(in, marker);
      const std::size_t unit = type == kAsciiType ? 1 : 2;
      if (in.Overran() || count > in.Remaining() / unit) return false;
      // A list that is read can be saved as XML and read back alike, so a string holds only what XML 1.0 carries:
      // no zero (what follows it would be lost on the way besides), no other control character but tab and the line
      // ends, no U+FFFE or U+FFFF, and only ASCII in an ASCII string, whose other bytes libplist would hand on as
      // they stand. libplist's conversion from UTF-16 leaves out half a surrogate pair, or all the string with one at
      // its end.
      bool highSurrogate = false;
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t character = in.Unsigned(unit);
        const bool control = character < 0x20 && character != '\t' && character != '\n' && character != '\r';
        if (control || character >= (type == kAsciiType ? 0x80 : 0xFFFE)) return false;
        const bool high = character >= 0xD800 && character <= 0xDBFF;
        const bool low = character >= 0xDC00 && character <= 0xDFFF;
        if (highSurrogate != low) return false;
        highSurrogate = high;
      }
      return !highSurrogate;
    }
    return true;
  }

  // Where the references of the object at `offset` lie and how many there are; false when they cannot be read, or
  // when the object is a value that would not arrive whole.
  bool Children(std::uint64_t offset, References& references) const {
    if (offset < kBinaryMagic.size() + 2 || offset >= objectsEnd_) return false;
    ByteReader in(bytes_.subspan(offset, objectsEnd_ - offset));
    const std::uint8_t marker = in.U8();
    const std::uint8_t type = marker >> 4;
    if (type != kArrayType && type != kSetType && type != kDictionaryType) return SoundScalar(in, marker);
    std::uint64_t count = Count(in, marker);
    if (in.Overran()) return false;
    if (type == kDictionaryType) {
      if (count > in.Remaining() / 2) return false;
      count *= 2;  // The keys, then the values.
    }
    if (count > in.Remaining() / referenceBytes_) return false;
    references = {.at = objectsEnd_ - in.Remaining(), .count = count};
    return true;
  }

  // The object that a container's `index`th reference names, or kNoObject past the objects.
  std::uint64_t Child(const References& references, std::uint64_t index) const {
    ByteReader in(bytes_.subspan(references.at + index * referenceBytes_, referenceBytes_));
    const std::uint64_t child = in.Unsigned(referenceBytes_);
    return child < states_.size() ? child : kNoObject;
  }

  // Adds a finished child's tree to the frame that names it; false once the frame passes a bound. Counting as the
  // children finish, not when their parent does, stops a walk whose parent names thousands of large arrays early.
  bool Count(Frame& frame, const State& child) const {
    frame.height = std::max(frame.height, child.height + 1);
    frame.nodes = std::min(frame.nodes + child.nodes, bounds_.mostNodes + 1);
    return frame.height <= bounds_.deepestNesting && frame.nodes <= bounds_.mostNodes;
  }

  // Depth first without recursion, each object once: what it unfolds into is kept for every other place that names it.
  bool Walk(std::uint64_t root) {
    std::vector<Frame> stack;
    const auto enter = [&](std::uint64_t object) {
      State& state = states_[object];
      if (state.done) return Count(stack.back(), state);
      if (state.entered) return false;  // A loop.
      state.entered = true;
      Frame frame{.object = object, .references = {}};
      if (!Children(Offset(object), frame.references)) return false;
      stack.push_back(frame);
      return stack.size() <= static_cast<std::size_t>(bounds_.deepestNesting) + 1;
    };
    if (!enter(root)) return false;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.references.count) {
        const std::uint64_t child = Child(frame.references, frame.next++);
        if (child == kNoObject || !enter(child)) return false;
        continue;
      }
      State& state = states_[frame.object];
      state = {.entered = true, .done = true, .height = frame.height, .nodes = frame.nodes};
      stack.pop_back();
      if (!stack.empty() && !Count(stack.back(), state)) return false;
    }
    return true;
  }

  ByteSpan bytes_;
  ShapeBounds bounds_;
  std::uint8_t offsetBytes_ = 0, referenceBytes_ = 0;
  std::uint64_t table_ = 0, objectsEnd_ = 0;
  std::vector<State> states_;
  mutable BinaryFacts facts_;
};

}  // namespace

bool IsBinaryList(ByteSpan bytes) { return AsText(bytes).starts_with(kBinaryMagic); }

bool HasTameShape(ByteSpan bytes, ShapeBounds bounds, BinaryFacts* facts) {
  return IsBinaryList(bytes) && BinaryShape(bytes, bounds).Tame(facts);
}

}  // namespace platform
