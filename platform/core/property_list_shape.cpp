#include "platform/core/property_list_shape.h"

#include <algorithm>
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
constexpr std::uint8_t kCountFollows = 0xF;

// The end of the markup that begins at `at` ("<!--" to "-->", a tag to its ">" outside quoted values), or npos.
std::size_t EndOfMarkup(std::string_view text, std::size_t at) {
  const auto after = [&](std::string_view closing) {
    const std::size_t found = text.find(closing, at);
    return found == std::string_view::npos ? found : found + closing.size();
  };
  if (text.substr(at, 4) == "<!--") return after("-->");
  if (text.substr(at, 9) == "<![CDATA[") return after("]]>");
  if (text.substr(at, 2) == "<?") return after("?>");
  for (char quote = 0; ++at < text.size();) {
    const char c = text[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

// Elements nest no deeper than the plist element, the root and `deepestNesting` levels below it.
bool XmlNestsWithin(std::string_view text, int deepestNesting) {
  const int deepestElement = deepestNesting + 2;
  int depth = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    const std::size_t end = EndOfMarkup(text, at);
    if (end == std::string_view::npos) return true;  // Cut off inside markup: the parser refuses it.
    const std::string_view markup = text.substr(at, end - at);
    if (markup.starts_with("</")) {
      depth = std::max(depth - 1, 0);
    } else if (!markup.starts_with("<!") && !markup.starts_with("<?") && !markup.ends_with("/>") &&
               ++depth > deepestElement) {
      return false;
    }
    at = end;
  }
  return true;
}

class BinaryShape {
 public:
  BinaryShape(ByteSpan bytes, ShapeBounds bounds) : bytes_(bytes), bounds_(bounds) {}

  bool Tame() {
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

 private:
  struct State {
    bool entered = false, done = false;
    int height = 0;           // Levels below this object.
    std::uint64_t nodes = 0;  // Nodes of its unfolded tree.
  };
  struct Frame {
    std::uint64_t object;
    std::vector<std::uint64_t> children;
    std::size_t next = 0;
  };

  static bool Width(std::uint8_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

  std::uint64_t Offset(std::uint64_t object) const {
    ByteReader in(bytes_.subspan(table_ + object * offsetBytes_, offsetBytes_));
    return in.Unsigned(offsetBytes_);
  }

  // The objects that the object at `offset` refers to; false when they cannot be read.
  bool Children(std::uint64_t offset, std::vector<std::uint64_t>& children) const {
    if (offset < kBinaryMagic.size() + 2 || offset >= objectsEnd_) return false;
    ByteReader in(bytes_.subspan(offset, objectsEnd_ - offset));
    const std::uint8_t marker = in.U8();
    const std::uint8_t type = marker >> 4;
    if (type != kArrayType && type != kSetType && type != kDictionaryType) return true;
    std::uint64_t count = marker & 0xF;
    if (count == kCountFollows) {
      const std::uint8_t countMarker = in.U8();
      if (countMarker >> 4 != kIntegerType || (countMarker & 0xF) > 3) return false;
      count = in.Unsigned(std::size_t{1} << (countMarker & 0xF));
    }
    if (type == kDictionaryType) {
      if (count > in.Remaining() / 2) return false;
      count *= 2;  // The keys, then the values.
    }
    if (in.Overran() || count > in.Remaining() / referenceBytes_) return false;
    children.resize(count);
    for (std::uint64_t& child : children) {
      child = in.Unsigned(referenceBytes_);
      if (child >= states_.size()) return false;
    }
    return true;
  }

  // Depth first without recursion, each object once: what it unfolds into is kept for every other place that names it.
  bool Walk(std::uint64_t root) {
    std::vector<Frame> stack;
    const auto enter = [&](std::uint64_t object) {
      State& state = states_[object];
      if (state.done) return true;
      if (state.entered) return false;  // A loop.
      state.entered = true;
      Frame frame{.object = object, .children = {}};
      if (!Children(Offset(object), frame.children)) return false;
      stack.push_back(std::move(frame));
      return stack.size() <= static_cast<std::size_t>(bounds_.deepestNesting) + 1;
    };
    if (!enter(root)) return false;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.children.size()) {
        if (!enter(frame.children[frame.next++])) return false;
        continue;
      }
      State& state = states_[frame.object];
      state.nodes = 1;
      for (const std::uint64_t child : frame.children) {
        const State& done = states_[child];
        state.height = std::max(state.height, done.height + 1);
        state.nodes = std::min(state.nodes + done.nodes, bounds_.mostNodes + 1);
      }
      if (state.height > bounds_.deepestNesting || state.nodes > bounds_.mostNodes) return false;
      state.done = true;
      stack.pop_back();
    }
    return true;
  }

  ByteSpan bytes_;
  ShapeBounds bounds_;
  std::uint8_t offsetBytes_ = 0, referenceBytes_ = 0;
  std::uint64_t table_ = 0, objectsEnd_ = 0;
  std::vector<State> states_;
};

}  // namespace

bool HasTameShape(ByteSpan bytes, ShapeBounds bounds) {
  const std::string_view text = AsText(bytes);
  if (text.starts_with(kBinaryMagic)) return BinaryShape(bytes, bounds).Tame();
  return XmlNestsWithin(text, bounds.deepestNesting);
}

}  // namespace platform
