#include "platform/rescomp/compiler.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/core/api/layouts.h"

namespace rescomp {
namespace {

using platform::Bytes;
using platform::ByteWriter;
using platform::ControlKind;
using platform::ControlLayout;

constexpr std::size_t kLongestString = 255;
constexpr std::size_t kLongestText = 0xFFFF;
constexpr std::int64_t kMostLines = 0x7FFF;
constexpr std::int64_t kLargestRecord = 1 << 24;
constexpr std::int64_t kFarthest = 0x3FFF;  // So that a place and a size add up within a coordinate.

// The row of `table` that the line's next word names.
template <class Row, std::size_t kRows>
const Row& Choose(Line& line, const Row (&table)[kRows], const std::string& what) {
  const std::string word = line.Word();
  const Row* row = std::ranges::find(table, word, &Row::word);
  if (row == std::end(table)) line.Fail("unknown " + what + " \"" + word + '"');
  return *row;
}

std::size_t Count(Line& line, std::int64_t minimum = 0, std::int64_t maximum = kLargestRecord) {
  return static_cast<std::size_t>(line.Integer(minimum, maximum));
}

template <class T>
void Numbers(Line& line, ByteWriter& out) {
  do {
    if constexpr (std::is_same_v<T, float>) {
      out.F32(static_cast<float>(line.Real()));
    } else if constexpr (std::is_same_v<T, double>) {
      out.F64(line.Real());
    } else {
      out.Write(line.Integer<T>());
    }
  } while (!line.AtEnd());
}

void PascalField(Line& line, ByteWriter& out) {
  if (line.AtText()) {
    out.Pascal(line.JoinedText(kLongestString));
  } else {
    const std::size_t width = Count(line, 1, kLongestString + 1);
    out.Pascal(line.JoinedText(width - 1), width);
  }
}

void TextField(Line& line, ByteWriter& out) {
  if (line.AtText()) {
    out.Text(line.JoinedText(kLargestRecord));
  } else {
    const std::size_t width = Count(line);
    out.Text(line.JoinedText(width), width);
  }
}

void Zeros(Line& line, ByteWriter& out) { out.Fill(Count(line)); }

void ZerosUpTo(Line& line, ByteWriter& out) {
  const std::size_t offset = Count(line);
  if (offset < out.Position()) line.Fail("the record is " + std::to_string(out.Position()) + " bytes long already");
  out.Fill(offset - out.Position());
}

void CheckSize(Line& line, ByteWriter& out) {
  if (Count(line) != out.Position()) line.Fail("the record is " + std::to_string(out.Position()) + " bytes long");
}

constexpr struct {
  std::string_view word;
  void (*write)(Line&, ByteWriter&);
} kFields[] = {
    {"u8", Numbers<std::uint8_t>},
    {"u16", Numbers<std::uint16_t>},
    {"u32", Numbers<std::uint32_t>},
    {"i8", Numbers<std::int8_t>},
    {"i16", Numbers<std::int16_t>},
    {"i32", Numbers<std::int32_t>},
    {"f32", Numbers<float>},
    {"f64", Numbers<double>},
    {"pstring", PascalField},
    {"text", TextField},
    {"zero", Zeros},
    {"offset", ZerosUpTo},
    {"size", CheckSize},
};

constexpr struct {
  std::string_view word;
  ControlKind kind;
  bool enabled;
  std::string_view resourceOption = {};
} kControls[] = {
    {"user", ControlKind::kUserItem, true},
    {"button", ControlKind::kButton, true},
    {"checkbox", ControlKind::kCheckBox, true},
    {"radio", ControlKind::kRadioButton, true},
    {"label", ControlKind::kStaticText, false},
    {"edit", ControlKind::kEditText, true},
    {"password", ControlKind::kPasswordText, true},
    {"popup", ControlKind::kPopUp, true, "menu"},
    {"tabs", ControlKind::kTabs, true, "strings"},
    {"group", ControlKind::kGroupBox, false},
    {"progress", ControlKind::kProgressBar, false},
    {"slider", ControlKind::kSlider, true},
    {"separator", ControlKind::kSeparator, false},
    {"icon", ControlKind::kIcon, false, "id"},
    {"picture", ControlKind::kPicture, false, "id"},
    {"clock", ControlKind::kClock, true},
    {"list", ControlKind::kList, true},
    {"scrollbar", ControlKind::kScrollBar, true},
    {"bevel", ControlKind::kBevelButton, true, "icon"},
};

// Takes a width and a height.
Rect Bounds(Line& line, std::int64_t left, std::int64_t top) {
  const std::int64_t right = left + line.Integer(0, kFarthest);
  const std::int64_t bottom = top + line.Integer(0, kFarthest);
  const auto coordinate = [](std::int64_t value) { return static_cast<std::int16_t>(value); };
  return {coordinate(top), coordinate(left), coordinate(bottom), coordinate(right)};
}

ControlLayout ParseControl(Line& line) {
  const auto& row = Choose(line, kControls, "kind of item");
  ControlLayout control{.kind = row.kind, .title = line.OptionalText(kLongestText), .enabled = row.enabled};
  line.Expect("at");
  const std::int64_t left = line.Integer(-kFarthest, kFarthest);
  const std::int64_t top = line.Integer(-kFarthest, kFarthest);
  control.bounds = Bounds(line, left, top);

  while (!line.AtEnd()) {
    if (line.Accept("value")) {
      control.value = line.Integer<std::int32_t>();
    } else if (line.Accept("range")) {
      control.minimum = line.Integer<std::int32_t>();
      control.maximum = line.Integer<std::int32_t>();
    } else if (line.Accept("reference")) {
      control.reference = line.Integer<std::int32_t>();
    } else if (line.Accept(row.resourceOption)) {
      control.resourceId = line.Integer<std::int16_t>();
    } else if (line.Accept("hidden")) {
      control.visible = false;
    } else if (line.Accept("enabled")) {
      control.enabled = true;
    } else if (line.Accept("disabled")) {
      control.enabled = false;
    } else {
      line.ExpectEnd();
    }
  }
  return control;
}

platform::MenuItemLayout ParseMenuItem(Line& line) {
  platform::MenuItemLayout item{.text = line.JoinedText(kLongestString)};
  while (!line.AtEnd()) {
    if (line.Accept("key")) {
      item.key = line.Text(1)[0];
    } else if (line.Accept("command")) {
      item.command = line.Integer<OSType>();
    } else if (line.Accept("disabled")) {
      item.enabled = false;
    } else {
      line.ExpectEnd();
    }
  }
  return item;
}

class Compiler {
 public:
  explicit Compiler(std::vector<Input> inputs) : inputs_(std::move(inputs)) {}

  platform::ResourceMap Run() {
    static constexpr struct {
      std::string_view word;
      void (Compiler::*compile)(Line&);
    } kStatements[] = {
        {"data", &Compiler::Data},       {"string", &Compiler::String},   {"strings", &Compiler::Strings},
        {"version", &Compiler::Version}, {"dialog", &Compiler::Dialog},   {"alert", &Compiler::Alert},
        {"items", &Compiler::Items},     {"control", &Compiler::Control}, {"menu", &Compiler::Menu},
        {"menubar", &Compiler::MenuBar},
    };
    while (!inputs_.empty()) {
      std::vector<Line> lines = SplitLines(inputs_.front().path, inputs_.front().contents);
      inputs_.erase(inputs_.begin());
      for (rest_ = lines; !rest_.empty();) {
        Line& line = NextLine();
        (this->*Choose(line, kStatements, "statement").compile)(line);
        line.ExpectEnd();
      }
    }
    return std::move(map_);
  }

 private:
  Line& NextLine() {
    Line& line = rest_.front();
    rest_ = rest_.subspan(1);
    return line;
  }

  // The lines between the brace that ends `head` and the closing one.
  std::span<Line> Block(Line& head) {
    head.Expect("{");
    const std::span<Line> block = rest_;
    for (std::size_t count = 0; !rest_.empty(); ++count) {
      if (count > kMostLines) head.Fail("too many lines");
      if (Line& line = NextLine(); line.Accept("}")) {
        line.ExpectEnd();
        return block.first(count);
      }
    }
    head.Fail("the closing brace is missing");
  }

  void Add(const Line& line, OSType type, std::int16_t id, Bytes data, std::string name = "") {
    if (map_.Find(type, id)) line.Fail("resource " + std::to_string(id) + " of this type is defined twice");
    map_.Put({type, id, std::move(name), std::move(data)});
  }

  // An input that is used as data is not compiled.
  std::string TakeInput(Line& line) {
    const std::string name = line.Text(kLongestText);
    const auto input = std::ranges::find_if(
        inputs_, [&](const Input& candidate) { return ('/' + candidate.path).ends_with('/' + name); });
    if (input == inputs_.end()) line.Fail('"' + name + "\" is not among the later inputs");
    std::string contents = std::move(input->contents);
    inputs_.erase(input);
    return contents;
  }

  void Data(Line& head) {
    const auto type = head.Integer<OSType>();
    const auto id = head.Integer<std::int16_t>();
    const std::string name = head.OptionalText(kLongestString);
    ByteWriter out;
    for (Line& line : Block(head)) {
      if (line.Accept("file")) {
        out.Text(TakeInput(line));
      } else {
        Choose(line, kFields, "field").write(line, out);
      }
      line.ExpectEnd();
    }
    Add(head, type, id, out.Take(), name);
  }

  void String(Line& line) {
    const auto id = line.Integer<std::int16_t>();
    Add(line, 'STR ', id, ByteWriter().Pascal(line.JoinedText(kLongestString)).Take());
  }

  void Strings(Line& head) {
    const auto id = head.Integer<std::int16_t>();
    const std::string name = head.OptionalText(kLongestString);
    const std::span<Line> lines = Block(head);
    ByteWriter out;
    out.U16(static_cast<std::uint16_t>(lines.size()));
    for (Line& line : lines) {
      out.Pascal(line.JoinedText(kLongestString));
      line.ExpectEnd();
    }
    Add(head, 'STR#', id, out.Take(), name);
  }

  // The numbers in binary-coded decimal, the stage, a build number and a region, then the two texts.
  void Version(Line& line) {
    constexpr std::uint8_t kReleased = 0x80;
    const auto id = line.Integer<std::int16_t>();
    const std::string brief = line.Text(kLongestString);
    unsigned major = 0, minor = 0, patch = 0;
    if (std::sscanf(brief.c_str(), "%2x.%1x.%1x", &major, &minor, &patch) < 1) line.Fail("expected a version number");
    ByteWriter out;
    out.Unsigned(major, 1).Unsigned(minor << 4 | patch, 1).U8(kReleased).U8(0).U16(0);
    Add(line, 'vers', id, out.Pascal(brief).Pascal(line.JoinedText(kLongestString)).Take());
  }

  std::size_t ItemList(Line& head, std::int16_t id) {
    std::vector<ControlLayout> items;
    for (Line& line : Block(head)) items.push_back(ParseControl(line));
    Add(head, 'DITL', id, Encode(items));
    return items.size();
  }

  void Window(Line& head, OSType type) {
    const auto id = head.Integer<std::int16_t>();
    platform::DialogLayout dialog{.title = head.OptionalText(kLongestString), .itemListId = id};
    head.Expect("size");
    dialog.bounds = Bounds(head, 0, 0);
    if (head.Accept("default")) dialog.defaultItem = static_cast<std::int16_t>(head.Integer(0, kMostLines));
    if (head.Accept("cancel")) dialog.cancelItem = static_cast<std::int16_t>(head.Integer(0, kMostLines));
    if (std::cmp_greater(std::max(dialog.defaultItem, dialog.cancelItem), ItemList(head, id))) {
      head.Fail("the default or cancel item does not exist");
    }
    Add(head, type, id, Encode(dialog));
  }

  void Dialog(Line& head) { Window(head, 'DLOG'); }
  void Alert(Line& head) { Window(head, 'ALRT'); }
  void Items(Line& head) { ItemList(head, head.Integer<std::int16_t>()); }

  void Control(Line& line) {
    const auto id = line.Integer<std::int16_t>();
    Add(line, 'CNTL', id, Encode(ParseControl(line)));
  }

  void Menu(Line& head) {
    const auto id = head.Integer<std::int16_t>();
    platform::MenuLayout menu{.title = head.OptionalText(kLongestString)};
    for (Line& line : Block(head)) menu.items.push_back(ParseMenuItem(line));
    Add(head, 'MENU', id, Encode(menu));
  }

  void MenuBar(Line& line) {
    const auto id = line.Integer<std::int16_t>();
    ByteWriter menus;
    Numbers<std::int16_t>(line, menus);
    Add(line, 'MBAR', id, ByteWriter().Unsigned(menus.Position() / 2, 2).Put(menus.Written()).Take());
  }

  std::vector<Input> inputs_;
  std::span<Line> rest_;
  platform::ResourceMap map_;
};

}  // namespace

platform::ResourceMap Compile(std::vector<Input> inputs) { return Compiler(std::move(inputs)).Run(); }

}  // namespace rescomp
