// The page-arrangement dialog: a grid of thumbnails, five to a row and three rows in view, with buttons that select,
// turn and delete pages and put duplex scans in reading order. Pages move by dragging one into a gap. OK saves the
// pages in the order and turns shown; Cancel, once confirmed, leaves without saving.
#include "imaging/pages/arrange_dialog.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "imaging/pages/app.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/help_bevel_button.h"
#include "imaging/pages/image_drawers.h"
#include "imaging/pages/library.h"
#include "imaging/pages/message_box.h"
#include "imaging/pages/page_list.h"
#include "imaging/pages/script.h"
#include "imaging/pages/thumbnail.h"
#include "imaging/pages/utility.h"
#include "imaging/pages/virtual_image.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/cursor.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/drag_picture.h"
#include "platform/ui/api/event_queue.h"

namespace pages {
namespace {

constexpr std::int16_t kArrangeDialog = 10000;
constexpr std::int16_t kMagnifierWindow = 11000;
constexpr std::int16_t kStrings = 128;

// Panes, by their reference.
enum Pane : std::int32_t {
  kCountLabel = 1002,
  kTable = 1004,
  kHelpButton = 1005,
  kOkButton = 1006,
  kCancelButton = 1007,
  kOddButton = 1008,
  kEvenButton = 1009,
  kAllButton = 1010,
  kTurnLeftButton = 1011,
  kTurnRightButton = 1012,
  kDeleteButton = 1013,
  kDuplexButton = 1014,
  kScrollBar = 1015,
  kMagnifiedPage = 11001,
};

// The duplex button's icon shows whether the backs stand behind their fronts.
constexpr std::int16_t kDuplexOnIcon = 1301, kDuplexOffIcon = 1302;

constexpr int kColumns = 5, kVisibleRows = 3;
constexpr std::int32_t kThumbnailSize = 120;  // Pictures of at most 240 x 240 for the cells,
constexpr std::int32_t kMagnifiedSize = 350;  // and of at most 700 x 700 for the magnifier.
constexpr std::int32_t kEmptyPage = 'imSM';
constexpr std::int16_t kMoveCursor = 1000;     // Over a gap where the dragged page would move,
constexpr std::int16_t kOutsideCursor = 1001;  // and outside the table.
constexpr std::int16_t kDragPictureSide = 80;
constexpr std::int16_t kScrollBand = 15;  // Near the table's top or bottom edge a drag scrolls.
constexpr std::uint32_t kScrollTicks = 12;
constexpr std::int16_t kThumbnailSide = 120;       // The frame of a thumbnail in its cell,
constexpr std::int16_t kSmallThumbnailSide = 105;  // and on a screen lower than this:
constexpr std::int32_t kLargeScreenHeight = 644;
constexpr int kLeastRowHeight = kSmallThumbnailSide + 30;  // A thumbnail, its number and a margin.
constexpr int kLeastColumnWidth = 80;      // On a narrow screen the thumbnails shrink to their cells, down to this.
constexpr std::uint32_t kRestTicks = 119;  // Before the magnifier shows the page under the pointer.
constexpr std::int16_t kDragSlop = 4;
constexpr std::int32_t kOutOfMemoryError = -108;
constexpr std::int32_t kResourceNotFoundError = -192;
constexpr platform::RGBColor kHilite{0, 0, 0xFFFF};
constexpr platform::RGBColor kSeparator{0x7777, 0x7777, 0x7777};
constexpr auto kIdleWork = std::chrono::milliseconds(40);  // Of thumbnails, for each pause in the events.

std::string String(int item) {
  const platform::ResFileGuard guard(TheLibrary().localizedResFile);
  return platform::GetIndString(kStrings, item).value;
}

std::int16_t ItemOf(platform::Dialog& dialog, std::int32_t reference) {
  for (std::int16_t item = 1; item <= dialog.ItemCount(); ++item) {
    if (const platform::ControlRef control = dialog.Item(item); control && control->reference == reference) {
      return item;
    }
  }
  Throw(kNilPointer);
}

bool Inside(const Rect& rect, Point point) {
  return point.v >= rect.top && point.v < rect.bottom && point.h >= rect.left && point.h < rect.right;
}

// The bundle's colour cursors, loaded only when another is asked for.
class UColorCursor {
 public:
  static void SetTheCursor(std::int16_t id) {
    if (id == current) return;
    current = id;
    const platform::ResFileGuard guard(TheLibrary().libResFile);
    platform::SetCursor(id);
  }
  static void SetArrow() {
    current = 0;
    platform::SetCursor(platform::CursorKind::kArrow);
  }

 private:
  static inline std::int16_t current = 0;
};

// Where a dragged page would land: before position `gap`, shown as a bar at one side of a cell.
struct Marquee {
  std::size_t gap = 0;   // 0: none shown
  std::size_t cell = 0;  // whose frame holds the bar
  bool before = true;
  bool operator==(const Marquee&) const = default;
};

class ArrangeDialog {
 public:
  explicit ArrangeDialog(const ArrangeArguments& arguments) : arguments_(arguments) {}
  ~ArrangeDialog() { CUtilityFunction::UnloadImageFilterLib(); }

  std::int32_t DoDialog();

 private:
  void Initialize();
  void LocalizeUI();
  void UpdateButtonStatus();
  void FitToScreen();
  void SetCountLabel(bool opening);
  Rect TableRect() const { return dialog_->Item(table_)->Bounds(); }
  Rect CellRect(std::size_t position) const;
  std::size_t PositionAt(Point local) const;  // 0 outside the pages
  void DrawTable();
  void DrawCell(platform::Port& port, std::size_t position);
  void DrawMagnified();
  void Redraw() {
    SyncScrollBar();
    dialog_->Invalidate();
  }
  void SyncScrollBar();
  void ScrollTo(std::size_t position);
  void ScrollToSelection();
  bool BuildOneThumbnail();
  void PageDropped();
  void ForgetRemovedImages();
  CVirtualImage* Thumbnail(SImageThumbnail& page);
  bool Filter(platform::EventRecord& event);
  void Click(std::size_t position, bool extend);
  void Act(std::int32_t reference, bool& done);
  void Save(bool& done);
  void SwitchDuplex();
  void ShowDuplex();
  CHelpBevelButton FindBevelButton(std::int32_t pane) const;
  static void SetToolTip(CHelpBevelButton* button, const std::string& text);
  static void SetIconToBevelButton(CHelpBevelButton* button, std::int16_t iconId);
  void Rest(Point local, std::uint32_t when);
  void TrackPress(Point local, bool extend);
  void DragPage(std::size_t from, Point start);
  Marquee MarqueeAt(Point local, std::size_t from) const;
  void DrawMarquee(platform::Port& port);
  bool DragScroll(Point local);
  void ShowMagnifier(std::size_t position);
  void HideMagnifier();

  ArrangeArguments arguments_;
  std::unique_ptr<platform::Dialog> dialog_;
  std::unique_ptr<platform::Dialog> magnifier_;
  std::int16_t table_ = 0;
  PageList list_;
  // The page images behind the records' `image`, by the caller's page.
  std::map<const tagMFImageInfo*, std::unique_ptr<CVirtualImage>> thumbnails_;
  std::unique_ptr<CVirtualImage> magnifiedImage_;
  std::unique_ptr<CVirtualImage> defaultImage_;  // The page picture of the bundle, with its outline as mask.
  std::int16_t thumbnailSide_ = kThumbnailSide;
  std::size_t firstRow_ = 0;
  std::size_t lastClicked_ = 0;
  bool duplexOn_ = false;
  std::int32_t result_ = kBundleFailure;

  Marquee marquee_;
  bool swallowRelease_ = false;  // The release of a press that the table followed itself.

  Point lastPointer_{-1, -1};
  std::uint32_t lastMove_ = 0;
  const tagMFImageInfo* magnified_ = nullptr;
  std::int32_t pendingAct_ = 0;
  std::size_t pendingMagnifier_ = 0;
};

std::int32_t ArrangeDialog::DoDialog() {
  {
    const platform::ResFileGuard guard(TheLibrary().libResFile);
    dialog_ = platform::Dialog::Load(kArrangeDialog);
  }
  ThrowIfNull(dialog_.get());
  table_ = ItemOf(*dialog_, kTable);
  Initialize();
  for (bool done = false; !done;) {
    const auto hit = dialog_->Poll(platform::FromTicks(12), [&](platform::DialogRef, platform::EventRecord* event,
                                                                std::int16_t*) { return Filter(*event); });
    if (hit && *hit > 0) Act(dialog_->Item(*hit)->reference, done);
    // What opens a window of its own waits until the events of this one have been handled.
    if (const std::int32_t pending = std::exchange(pendingAct_, 0)) Act(pending, done);
    if (const std::size_t position = std::exchange(pendingMagnifier_, 0)) ShowMagnifier(position);
  }
  HideMagnifier();
  dialog_.reset();
  return result_;
}

void ArrangeDialog::Initialize() {
  ThrowIfError(CUtilityFunction::LoadImageFilterLib());
  LocalizeUI();
  list_.InitImageList(arguments_.callerList, arguments_.workList);
  try {
    const platform::ResFileGuard guard(TheLibrary().libResFile);
    defaultImage_ = MakeDefaultPageImage();
  } catch (const Failure& failure) {
    // Short of memory, or of the picture itself, the dialog cannot go on; anything else only costs the picture.
    if (failure.code == kOutOfMemoryError || failure.code == kResourceNotFoundError || failure.code == kNilPointer) {
      throw;
    }
  }
  SetCountLabel(true);
  dialog_->SetDrawProc(table_, [this](platform::DialogRef, std::int16_t) { DrawTable(); });
  dialog_->Item(ItemOf(*dialog_, kScrollBar))->SetActionProc([this](platform::ControlRef bar, std::int16_t) {
    firstRow_ = static_cast<std::size_t>(std::max(0, bar->Value()));
    dialog_->Invalidate();
  });
  SyncScrollBar();
  UpdateButtonStatus();
  dialog_->Show();
  dialog_->Item(table_)->Focus();
}

void ArrangeDialog::LocalizeUI() {
  // The layout is the dialog's size on a large screen; on a lower one the thumbnails shrink.
  const Rect screen = platform::MainScreenRect();
  if (screen.bottom - screen.top < kLargeScreenHeight) thumbnailSide_ = kSmallThumbnailSide;
  CUtilityFunction::CenteringWindow(dialog_.get(), false);
  FitToScreen();
  dialog_->SetTitle(String(1));
  dialog_->Item(ItemOf(*dialog_, kHelpButton))->SetTitle(String(5));
  dialog_->Item(ItemOf(*dialog_, kOkButton))->SetTitle(String(3));
  dialog_->Item(ItemOf(*dialog_, kCancelButton))->SetTitle(String(4));
  const std::pair<std::int32_t, int> tags[] = {{kOddButton, 6},      {kEvenButton, 7},       {kAllButton, 8},
                                               {kTurnLeftButton, 9}, {kTurnRightButton, 10}, {kDeleteButton, 11},
                                               {kDuplexButton, 18}};
  for (const auto& [pane, item] : tags) {
    CHelpBevelButton button = FindBevelButton(pane);
    SetToolTip(&button, String(item));
  }
  // A TIFF keeps no turn: its buttons go, and duplex and delete take their places.
  const CMultiImageLibApp* app = ThrowIfNull(CUtilityFunction::GetMultiImageLibApp());
  if (app->GetTargetFileType() == kFormatTIFF) {
    platform::Control& left = *dialog_->Item(ItemOf(*dialog_, kTurnLeftButton));
    platform::Control& right = *dialog_->Item(ItemOf(*dialog_, kTurnRightButton));
    dialog_->Item(ItemOf(*dialog_, kDuplexButton))->SetBounds(left.Bounds());
    dialog_->Item(ItemOf(*dialog_, kDeleteButton))->SetBounds(right.Bounds());
    left.SetVisible(false);
    right.SetVisible(false);
  } else if (app->GetTargetFileType() != kFormatPDF) {
    Throw(platform::kBadParameter);
  }
}

// Where the screen is lower or narrower than the layout, the page list gives up the height or width that is missing,
// so that the buttons below it and beside it stay in view and only the pages scroll; it keeps at least its rows of the
// smaller thumbnails, and its columns of thumbnails that shrink to their cells.
void ArrangeDialog::FitToScreen() {
  // The window may be bounded already, its face scrolling inside it: what counts is the face.
  const Rect room = dialog_->ScreenRoom(), at = dialog_->Bounds(), face = dialog_->GetPort().Bounds();
  if (room.bottom <= room.top || room.right <= room.left) return;
  const Rect table = TableRect();
  const int height = face.bottom - face.top, width = face.right - face.left;
  const int below = room.bottom - std::max(at.top, room.top);
  const int missing = std::max(0, std::min(height - below, table.bottom - table.top - kVisibleRows * kLeastRowHeight));
  // On a screen too low even for the least rows the face scrolls up and down inside the window, whose bar, as wide as
  // the list's own, stands beside the face: the face leaves room for it, so that it need not scroll across as well.
  const Rect bar = dialog_->Item(ItemOf(*dialog_, kScrollBar))->Bounds();
  const int barWidth = height - missing > below ? bar.right - bar.left : 0;
  const int narrower = std::max(0, std::min(width + barWidth - (room.right - room.left),
                                            table.right - table.left - kColumns * kLeastColumnWidth));
  if (missing == 0 && narrower == 0) return;
  const auto up = static_cast<std::int16_t>(missing), left = static_cast<std::int16_t>(narrower);
  for (std::int16_t item = 1; item <= dialog_->ItemCount(); ++item) {
    platform::Control& control = *dialog_->Item(item);
    Rect bounds = control.Bounds();
    if (bounds.top >= table.bottom) {
      bounds.top -= up;
      bounds.bottom -= up;
    } else if (bounds.bottom == table.bottom) {
      bounds.bottom -= up;  // The list and its scroll bar.
    }
    if (bounds.left == table.left && bounds.right == table.right) {
      bounds.right -= left;  // The list.
    } else if (bounds.right > table.right) {
      bounds.left -= left;  // What stands beside it or reaches past it.
      bounds.right -= left;
    }
    if (bounds != control.Bounds()) control.SetBounds(bounds);
  }
  const auto cell = static_cast<std::int16_t>((TableRect().right - TableRect().left) / kColumns);
  thumbnailSide_ = std::min(thumbnailSide_, cell);
  // Its top stays: the centre of a screen this low lies above the least top that the centring keeps.
  dialog_->Resize(static_cast<std::int16_t>(width - narrower), static_cast<std::int16_t>(height - missing));
  // Across, it is centred again in the room that it now fits.
  if (narrower > 0) {
    const Rect now = dialog_->Bounds();
    const int across = room.left + (room.right - room.left - (now.right - now.left)) / 2;
    dialog_->MoveTo({now.top, static_cast<std::int16_t>(across)});
  }
}

void ArrangeDialog::SetCountLabel(bool opening) {
  dialog_->Item(ItemOf(*dialog_, kCountLabel))
      ->SetText(String(2) + (opening ? ": " : " ") + std::to_string(list_.Count()));
}

void ArrangeDialog::UpdateButtonStatus() {
  const std::size_t count = list_.Count(), selected = list_.SelectedCount();
  const auto enable = [&](std::int32_t pane, bool on) { dialog_->Item(ItemOf(*dialog_, pane))->SetActive(on); };
  enable(kOkButton, count > 0);
  enable(kOddButton, count > 0);
  enable(kAllButton, count > 0);
  enable(kEvenButton, count >= 2);
  enable(kTurnLeftButton, selected > 0);
  enable(kTurnRightButton, selected > 0);
  enable(kDeleteButton, selected > 0 && selected < count);
  enable(kDuplexButton, count > 2 && arguments_.allowDuplex);
}

CHelpBevelButton ArrangeDialog::FindBevelButton(std::int32_t pane) const {
  std::optional<CHelpBevelButton> button = CHelpBevelButton::Find(*dialog_, pane);
  if (!button) Throw(kNilPointer);
  return *button;
}

void ArrangeDialog::SetToolTip(CHelpBevelButton* button, const std::string& text) {
  ThrowIfNull(button)->Control().SetHelpTag(text);
}

void ArrangeDialog::SetIconToBevelButton(CHelpBevelButton* button, std::int16_t iconId) {
  if (!button) Throw(kInvalid);
  ThrowIfError(button->Control().SetIconId(iconId));
}

Rect ArrangeDialog::CellRect(std::size_t position) const {
  const Rect table = TableRect();
  const std::int16_t width = (table.right - table.left) / kColumns, height = (table.bottom - table.top) / kVisibleRows;
  const auto index = static_cast<std::int64_t>(position) - 1;
  const std::int64_t row = index / kColumns - static_cast<std::int64_t>(firstRow_), column = index % kColumns;
  const auto top = static_cast<std::int16_t>(table.top + row * height);
  const auto left = static_cast<std::int16_t>(table.left + column * width);
  return {top, left, static_cast<std::int16_t>(top + height), static_cast<std::int16_t>(left + width)};
}

std::size_t ArrangeDialog::PositionAt(Point local) const {
  const Rect table = TableRect();
  if (!Inside(table, local)) return 0;
  const int width = (table.right - table.left) / kColumns, height = (table.bottom - table.top) / kVisibleRows;
  const std::size_t row = firstRow_ + static_cast<std::size_t>((local.v - table.top) / height);
  const std::size_t column = static_cast<std::size_t>(std::min(kColumns - 1, (local.h - table.left) / width));
  const std::size_t position = row * kColumns + column + 1;
  return position <= list_.Count() ? position : 0;
}

// Drawing brings the page image to the turn that the user asked for.
CVirtualImage* ArrangeDialog::Thumbnail(SImageThumbnail& page) {
  if (!page.image) return nullptr;
  if (page.shownRotation != page.rotation) {
    try {
      page.image->RotateBy(static_cast<std::int16_t>(page.rotation - page.shownRotation), true);
      page.shownRotation = page.rotation;
    } catch (const Failure& failure) {
      const std::int32_t code = failure.code;
      CMessageBox::ShowMsgBoxByErrorCode(code == -41 || code == -108 || code == kOutOfMemory ? kMemoryMessage
                                         : code == -34 || code == kDiskFull                  ? kDiskFullMessage
                                                                                             : kRotateFailed);
      // The picture is made again; turns not yet shown are forgotten.
      thumbnails_.erase(page.page);
      page.image = nullptr;
      for (SImageThumbnail& other : list_.Pages()) other.rotation = other.shownRotation;
      return nullptr;
    }
  }
  return page.image;
}

// A cell: the page's picture, or the frame of its shape until the picture is made, within a thumbnail frame moved a
// little up; its number in a box below; a separator under each row; a frame round the selected page.
void ArrangeDialog::DrawCell(platform::Port& port, std::size_t position) {
  SImageThumbnail& page = list_.Pages()[position - 1];
  const Rect frameOfCell = CellRect(position);
  const Rect cell{static_cast<std::int16_t>(frameOfCell.top + 3), frameOfCell.left,
                  static_cast<std::int16_t>(frameOfCell.bottom - 3), frameOfCell.right};
  port.state = {.clip = platform::Region(TableRect())};
  port.EraseRect(cell);
  if (page.selected) {
    port.state.foreColor = kHilite;
    port.state.penSize = {4, 4};
    port.FrameRect({static_cast<std::int16_t>(cell.top + 3), static_cast<std::int16_t>(cell.left + 3),
                    static_cast<std::int16_t>(cell.bottom - 3), static_cast<std::int16_t>(cell.right - 3)});
    port.state.penSize = {1, 1};
  }
  const std::int16_t left = cell.left + (cell.right - cell.left - thumbnailSide_) / 2;
  const std::int16_t top = cell.top + (cell.bottom - cell.top - thumbnailSide_) / 2 - 11;
  const Rect frame{top, left, static_cast<std::int16_t>(top + thumbnailSide_),
                   static_cast<std::int16_t>(left + thumbnailSide_)};
  Rect shown{};
  if (CVirtualImage* image = Thumbnail(page)) {
    Rect source{};
    image->GetSrcRect(source);
    shown = FitCentred(source.right, source.bottom, frame);
    const platform::PortScope current(port);
    image->Draw(source, shown, kDrawReduced);
  } else {
    const bool across = page.rotation == 90 || page.rotation == 270;
    // Fields of a packed record are copied before they are compared.
    const std::int32_t pageWidth = page.page->width, pageHeight = page.page->height;
    const std::int32_t width = std::max(1, pageWidth), height = std::max(1, pageHeight);
    shown = across ? FitCentred(height, width, frame) : FitCentred(width, height, frame);
  }
  const std::size_t rows = (list_.Count() + kColumns - 1) / kColumns;
  if (!(rows >= kVisibleRows && (position - 1) / kColumns + 1 == rows)) {
    port.state.foreColor = kSeparator;
    const std::int16_t rowEnd = static_cast<std::int16_t>(TableRect().right);
    for (const std::int16_t below : {1, 2}) {
      port.state.pen = {static_cast<std::int16_t>(cell.bottom + below - 1), cell.left};
      port.LineTo({static_cast<std::int16_t>(cell.bottom + below - 1), rowEnd});
    }
  }
  port.state.foreColor = platform::kBlack;
  if (shown.right - shown.left < 3) {
    shown.right = static_cast<std::int16_t>((shown.left + shown.right + 3) / 2);
    shown.left = static_cast<std::int16_t>(shown.right - 3);
  }
  if (shown.bottom - shown.top < 3) {
    shown.bottom = static_cast<std::int16_t>((shown.top + shown.bottom + 3) / 2);
    shown.top = static_cast<std::int16_t>(shown.bottom - 3);
  }
  port.FrameRect(shown);
  // The page's place in the list, in a box under the frame.
  const std::int16_t boxLeft = static_cast<std::int16_t>((frame.left + frame.right) / 2 - 20);
  const Rect box{static_cast<std::int16_t>(frame.bottom + 3), boxLeft, static_cast<std::int16_t>(frame.bottom + 23),
                 static_cast<std::int16_t>(boxLeft + 40)};
  port.EraseRect(box);
  port.FrameRect(box);
  port.state.font.size = 10;
  port.state.textMode = platform::DrawMode::kCopy;
  const std::string number = std::to_string(position);
  const platform::FontInfo font = port.GetFontInfo();
  port.state.pen = {static_cast<std::int16_t>(box.top + 3 + (20 - 3 + font.ascent - font.descent) / 2),
                    static_cast<std::int16_t>((box.left + box.right - port.StringWidth(number)) / 2)};
  port.DrawString(number);
}

void ArrangeDialog::DrawTable() {
  platform::Port& port = dialog_->GetPort();
  const Rect table = TableRect();
  const platform::DrawState saved = port.state;
  port.state.clip = platform::Region(table);
  port.state.backColor = platform::kWhite;
  port.EraseRect(table);
  for (std::size_t position = firstRow_ * kColumns + 1;
       position <= list_.Count() && position <= (firstRow_ + kVisibleRows) * kColumns; ++position) {
    DrawCell(port, position);
  }
  DrawMarquee(port);
  port.state = saved;
}

// The bar scrolls by rows: its value is the first row in view.
void ArrangeDialog::SyncScrollBar() {
  platform::Control& bar = *dialog_->Item(ItemOf(*dialog_, kScrollBar));
  const std::size_t rows = (list_.Count() + kColumns - 1) / kColumns;
  const auto last = static_cast<std::int32_t>(rows > kVisibleRows ? rows - kVisibleRows : 0);
  firstRow_ = std::min<std::size_t>(firstRow_, static_cast<std::size_t>(last));
  bar.SetRange(0, last);
  bar.SetValue(static_cast<std::int32_t>(firstRow_));
  bar.SetActive(last > 0);
}

// What is acted on is in view first: unless a selected page shows already, the table scrolls to the first one.
void ArrangeDialog::ScrollToSelection() {
  const auto& pages = list_.Pages();
  std::size_t first = 0;
  for (std::size_t position = 1; position <= pages.size(); ++position) {
    if (!pages[position - 1].selected) continue;
    const std::size_t row = (position - 1) / kColumns;
    if (row >= firstRow_ && row < firstRow_ + kVisibleRows) return;
    if (!first) first = position;
  }
  if (!first) return;
  ScrollTo(first);
  Redraw();
}

void ArrangeDialog::ScrollTo(std::size_t position) {
  if (position == 0) return;
  const std::size_t row = (position - 1) / kColumns;
  if (row < firstRow_) firstRow_ = row;
  if (row >= firstRow_ + kVisibleRows) firstRow_ = row - kVisibleRows + 1;
}

// Thumbnails are made while nothing else happens, one page after another from the first. A page that cannot be shown
// leaves the list; running out of memory or disk, or a page file gone, ends the dialog.
bool ArrangeDialog::BuildOneThumbnail() {
  std::size_t next = 0;
  for (std::size_t position = 1; position <= list_.Count() && !next; ++position) {
    if (!list_.Pages()[position - 1].image) next = position;
  }
  if (!next) return false;
  SImageThumbnail& page = list_.Pages()[next - 1];
  try {
    const tagMFImageInfo& shown = *ThrowIfNull(page.workPage);
    if (shown.width == 0 || shown.height == 0) Throw(kEmptyPage);
    auto image = std::make_unique<CVirtualImage>(kMaxReducedSize);
    image->Setup(shown, kThumbnailSize);
    if (page.rotation) image->RotateBy(page.rotation, true);
    page.shownRotation = page.rotation;
    page.image = image.get();
    thumbnails_[page.page] = std::move(image);
  } catch (const Failure& failure) {
    switch (failure.code) {
      case -41:
      case -108:
      case kOutOfMemory: Throw(kOutOfMemory);
      case -34:
      case kDiskFull: Throw(kDiskFull);
      case kPlugInMissing:
      case kPageUnreadable: throw;
      default: break;
    }
    list_.Remove(next);
    PageDropped();
    if (list_.Count() == 0) Throw(kPageUnreadable);
  }
  Redraw();
  return true;
}

// What the dialog does when the table drops a page whose picture cannot be made: the label and the buttons follow
// the list. The pages that the user selected stay; nobody asked to delete them.
void ArrangeDialog::ForgetRemovedImages() {
  std::erase_if(thumbnails_, [&](const auto& entry) {
    return std::none_of(list_.Pages().begin(), list_.Pages().end(),
                        [&](const SImageThumbnail& page) { return page.page == entry.first; });
  });
}

void ArrangeDialog::PageDropped() {
  SetCountLabel(false);
  UpdateButtonStatus();
}

void ArrangeDialog::Click(std::size_t position, bool extend) {
  if (extend && lastClicked_) {
    list_.DeselectAll();
    list_.SelectRange(lastClicked_, position);
  } else {
    list_.DeselectAll();
    list_.Select(position);
    lastClicked_ = position;
  }
  UpdateButtonStatus();
  Redraw();
}

bool ArrangeDialog::Filter(platform::EventRecord& event) {
  // The caller redraws its own windows while the dialog runs; what its filter answers is not looked at.
  if (event.what == platform::kUpdateEvent && arguments_.filter) {
    bool handled = false;
    arguments_.filter(&event, &handled);
  }
  const Point local = dialog_->GetPort().GlobalToLocal(event.where);
  switch (event.what) {
    case platform::kActivateEvent:
      // Only a window that is shown tells how much of the screen its frame takes.
      if ((event.modifiers & platform::kActiveFlag) && event.dialog == dialog_.get()) FitToScreen();
      return false;
    case platform::kNullEvent: {
      Rest(local, event.when);
      const auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < kIdleWork && BuildOneThumbnail()) {
      }
      return false;
    }
    case platform::kMouseDown:
      HideMagnifier();
      lastMove_ = event.when;
      if (!Inside(TableRect(), local)) return false;
      TrackPress(local, (event.modifiers & platform::kShiftKey) != 0);
      swallowRelease_ = true;
      return true;
    case platform::kMouseUp: return std::exchange(swallowRelease_, false);
    case platform::kKeyDown:
    case platform::kAutoKey: {
      HideMagnifier();
      const std::uint8_t key = event.Character();
      if ((event.modifiers & platform::kOptionKey) && (key == 'h' || key == 'H' || event.unicode == U'h')) {
        if (arguments_.help) arguments_.help(1);
        return true;
      }
      const std::size_t count = list_.Count();
      std::size_t target = lastClicked_ ? lastClicked_ : 1;
      switch (key) {
        case platform::kLeftArrowChar: target = target > 1 ? target - 1 : 1; break;
        case platform::kRightArrowChar: target = std::min(count, target + 1); break;
        case platform::kUpArrowChar: target = target > kColumns ? target - kColumns : target; break;
        case platform::kDownArrowChar: target = target + kColumns <= count ? target + kColumns : target; break;
        case platform::kHomeChar: target = 1; break;
        case platform::kEndChar: target = count; break;
        case platform::kPageUpChar:
          firstRow_ = firstRow_ > kVisibleRows ? firstRow_ - kVisibleRows : 0;
          Redraw();
          return true;
        case platform::kPageDownChar: {
          const std::size_t rows = (count + kColumns - 1) / kColumns;
          firstRow_ = std::min(firstRow_ + kVisibleRows, rows > kVisibleRows ? rows - kVisibleRows : 0);
          Redraw();
          return true;
        }
        // Escape is Cancel, with its question, and Return or Enter is OK, as in every dialog that has them.
        case platform::kEscapeChar: pendingAct_ = kCancelButton; return true;
        case platform::kReturnChar:
        case platform::kEnterChar: {
          const std::int16_t ok = ItemOf(*dialog_, kOkButton);
          if (dialog_->Item(ok)->IsActive()) {
            dialog_->FlashItem(ok);
            pendingAct_ = kOkButton;
          }
          return true;
        }
        case platform::kDeleteChar:
        case platform::kBackspaceChar: {
          if (dialog_->Item(ItemOf(*dialog_, kDeleteButton))->IsActive()) pendingAct_ = kDeleteButton;
          return true;
        }
        default: return false;
      }
      if (count == 0) return true;
      const bool extend = (event.modifiers & platform::kShiftKey) != 0;
      if (extend) {
        list_.SelectRange(lastClicked_ ? lastClicked_ : target, target);
      } else {
        list_.DeselectAll();
        list_.Select(target);
      }
      lastClicked_ = target;
      ScrollTo(target);
      UpdateButtonStatus();
      Redraw();
      return true;
    }
    default: return false;
  }
}

// A press on a page is a click when the button comes up where it went down, and a drag of that page when the pointer
// moves first. With two or more pages selected a drag does nothing.
void ArrangeDialog::TrackPress(Point local, bool extend) {
  const std::size_t position = PositionAt(local);
  // A press on a cell's edge, or on no page, is a click between the pages.
  const Rect cell = position ? CellRect(position) : Rect{};
  constexpr int kEdge = 6;
  if (!position || local.v - cell.top < kEdge || cell.bottom - 1 - local.v < kEdge || local.h - cell.left < kEdge ||
      cell.right - 1 - local.h < kEdge) {
    list_.DeselectAll();
    UpdateButtonStatus();
    Redraw();
    return;
  }
  bool moved = false;
  while (!moved && platform::StillDown()) {
    const Point now = dialog_->GetPort().GlobalToLocal(platform::GetMouse());
    moved = std::abs(now.h - local.h) > kDragSlop || std::abs(now.v - local.v) > kDragSlop;
  }
  if (!moved) return Click(position, extend);
  if (list_.SelectedCount() >= 2) {
    while (platform::StillDown()) {
    }
    return;
  }
  DragPage(position, local);
}

// The gap nearest the pointer in its row; none where the page would stay.
Marquee ArrangeDialog::MarqueeAt(Point local, std::size_t from) const {
  const Rect table = TableRect();
  if (!Inside(table, local) || list_.Count() == 0) return {};
  const int width = (table.right - table.left) / kColumns, height = (table.bottom - table.top) / kVisibleRows;
  const std::size_t row = firstRow_ + static_cast<std::size_t>((local.v - table.top) / height);
  const int column = std::clamp((local.h - table.left + width / 2) / width, 0, kColumns);
  const std::size_t count = list_.Count();
  std::size_t gap = row * kColumns + static_cast<std::size_t>(column) + 1;
  Marquee marquee;
  if (gap > count) {
    gap = count + 1;
    marquee = {gap, count, false};
  } else if (column == kColumns) {
    marquee = {gap, gap - 1, false};  // The right edge of a row: after its last page.
  } else {
    marquee = {gap, gap, true};
  }
  if (gap == from || gap == from + 1) return {};
  return marquee;
}

// A bar with a small triangle at each end, at the side of the cell where the page would go in.
void ArrangeDialog::DrawMarquee(platform::Port& port) {
  if (!marquee_.gap) return;
  const Rect frame = CellRect(marquee_.cell);
  if (!Inside(TableRect(), {frame.top, frame.left})) return;
  const platform::DrawState saved = port.state;
  port.state.foreColor = platform::kBlack;
  port.state.penSize = {3, 3};
  const auto line = [&](int h1, int v1, int h2, int v2) {
    port.state.pen = {static_cast<std::int16_t>(v1), static_cast<std::int16_t>(h1)};
    port.LineTo({static_cast<std::int16_t>(v2), static_cast<std::int16_t>(h2)});
  };
  const int x = marquee_.before ? frame.left + 4 : frame.right - 7;
  for (int k = 3; k >= 0; --k) {
    line(x - k, frame.top + 33 - k, x + k, frame.top + 33 - k);
    line(x - k, frame.bottom - 30 + k, x + k, frame.bottom - 30 + k);
  }
  line(x, frame.top + 30, x, frame.bottom - 30);
  port.state = saved;
}

// A pointer in the band at the table's top or bottom edge scrolls a row, at most every few ticks.
bool ArrangeDialog::DragScroll(Point local) {
  const Rect table = TableRect();
  if (local.h < table.left || local.h >= table.right) return false;
  const std::size_t rows = (list_.Count() + kColumns - 1) / kColumns;
  const std::size_t last = rows > kVisibleRows ? rows - kVisibleRows : 0;
  if (local.v >= table.top && local.v - table.top < kScrollBand && firstRow_ > 0) {
    --firstRow_;
    return true;
  }
  if (local.v < table.bottom && local.v > table.bottom - kScrollBand && firstRow_ < last) {
    ++firstRow_;
    return true;
  }
  return false;
}

// The page follows the pointer as a small translucent picture; the bar shows where it would go in. Dropped on a
// gap, it moves there and nothing stays selected; dropped elsewhere, nothing changes.
void ArrangeDialog::DragPage(std::size_t from, Point start) {
  SImageThumbnail* page = &list_.Pages()[from - 1];
  if (!page->image) {
    try {
      while (!page->image && BuildOneThumbnail()) page = &list_.Pages()[from - 1];
    } catch (const Failure&) {
      return;
    }
  }
  list_.DeselectAll();
  list_.Select(from);
  lastClicked_ = from;
  UpdateButtonStatus();
  SyncScrollBar();
  dialog_->Draw();

  // The picture: the page's shape within 80 x 80, centred on the pointer.
  Rect source{0, 0, CellRect(from).bottom, CellRect(from).right};
  if (page->image) page->image->GetSrcRect(source);
  const Rect box{static_cast<std::int16_t>(start.v - kDragPictureSide / 2),
                 static_cast<std::int16_t>(start.h - kDragPictureSide / 2),
                 static_cast<std::int16_t>(start.v + kDragPictureSide / 2),
                 static_cast<std::int16_t>(start.h + kDragPictureSide / 2)};
  const Rect bounds = FitCentred(source.right - source.left, source.bottom - source.top, box);
  std::unique_ptr<platform::DragPicture> picture;
  if (auto offscreen = platform::Port::NewOffscreen(bounds)) {
    const platform::PortScope current(*offscreen);
    if (page->image) {
      page->image->Draw(source, bounds, kDrawReduced);
    } else {
      offscreen->PaintRect(bounds);
    }
    picture = platform::DragPicture::Create(*offscreen);
  }
  const Point offset{static_cast<std::int16_t>(bounds.top - start.v), static_cast<std::int16_t>(bounds.left - start.h)};
  const auto follow = [&](Point local) {
    if (!picture) return;
    picture->MoveTo(dialog_->GetPort().LocalToGlobal(
        {static_cast<std::int16_t>(local.v + offset.v), static_cast<std::int16_t>(local.h + offset.h)}));
    if (!picture->IsVisible()) picture->Show();
  };

  std::uint32_t lastScroll = 0;
  const auto step = [&] {
    const Point local = dialog_->GetPort().GlobalToLocal(platform::GetMouse());
    follow(local);
    if (platform::TickCount() - lastScroll >= kScrollTicks && DragScroll(local)) {
      lastScroll = platform::TickCount();
      marquee_ = {};
      SyncScrollBar();
      dialog_->Draw();
    }
    const Marquee next = MarqueeAt(local, from);
    if (!Inside(TableRect(), local)) {
      UColorCursor::SetTheCursor(kOutsideCursor);
    } else if (next.gap) {
      UColorCursor::SetTheCursor(kMoveCursor);
    } else {
      UColorCursor::SetArrow();
    }
    if (next != marquee_) {
      marquee_ = next;
      dialog_->Draw();
    }
  };
  step();
  while (platform::StillDown()) step();
  step();  // Where the button came up: there the page goes in.
  picture.reset();
  UColorCursor::SetArrow();
  const Marquee dropped = std::exchange(marquee_, {});
  if (dropped.gap && list_.MoveToGap(from, dropped.gap)) {
    list_.DeselectAll();
    lastClicked_ = 0;
    UpdateButtonStatus();
  }
  Redraw();
}

void ArrangeDialog::Act(std::int32_t reference, bool& done) {
  switch (reference) {
    case kHelpButton:
      if (arguments_.help) arguments_.help(1);
      break;
    case kOddButton:
    case kEvenButton:
      list_.DeselectAll();
      reference == kOddButton ? list_.SelectOddCells() : list_.SelectEvenCells();
      break;
    case kAllButton: list_.SelectAllCells(); break;
    case kTurnLeftButton:
    case kTurnRightButton:
      if (!list_.Count()) break;
      ScrollToSelection();
      list_.RotateSelectedCells(reference == kTurnLeftButton ? -90 : 90);
      break;
    case kDeleteButton:
      if (!list_.Count()) break;
      ScrollToSelection();
      if (CMessageBox::ShowMsgBoxByErrorCode(kAskDeletePages) == 1) {
        // The page that takes the place of the first one deleted comes into view.
        ScrollTo(list_.DeleteSelectedCells());
        ForgetRemovedImages();
        SetCountLabel(false);
        list_.DeselectAll();
        lastClicked_ = 0;
        const std::size_t rows = (list_.Count() + kColumns - 1) / kColumns;
        firstRow_ = std::min(firstRow_, rows > kVisibleRows ? rows - kVisibleRows : 0);
      }
      break;
    case kDuplexButton: SwitchDuplex(); break;
    case kScrollBar:
      firstRow_ = static_cast<std::size_t>(std::max(0, dialog_->Item(ItemOf(*dialog_, kScrollBar))->Value()));
      break;
    case kOkButton: Save(done); return;
    case kCancelButton:
      if (CMessageBox::ShowMsgBoxByErrorCode(kAskCancelDialog) == 1) {
        result_ = kCancelled;
        done = true;
      }
      return;
    default: return;
  }
  UpdateButtonStatus();
  Redraw();
}

void ArrangeDialog::SwitchDuplex() {
  if (duplexOn_ && list_.GetStateUserArrangedByHand()) {
    if (CMessageBox::ShowMsgBoxByErrorCode(kAskUndoDuplex) == 1) {
      duplexOn_ = false;
      list_.RestoreArrangedDuplexCells();
    }
  } else {
    duplexOn_ = !duplexOn_;
    duplexOn_ ? list_.ReArrangingDuplexCells() : list_.RestoreArrangedDuplexCells();
  }
  ShowDuplex();
}

// Whatever the answer, the button ends up showing the arrangement in force.
void ArrangeDialog::ShowDuplex() {
  CHelpBevelButton button = FindBevelButton(kDuplexButton);
  button.Control().SetValue(duplexOn_ ? 1 : 0);
  SetIconToBevelButton(&button, duplexOn_ ? kDuplexOnIcon : kDuplexOffIcon);
}

void ArrangeDialog::Save(bool& done) {
  MF_FILE_SAVE_SETTING settings = *ThrowIfNull(arguments_.settings);
  const std::int16_t code = CMIScript::SaveToTargetFile(&settings, list_.Pages());
  switch (code) {
    case kDone:
      *arguments_.settings = settings;
      result_ = kDone;
      done = true;
      return;
    case kPageUnreadable:
      result_ = kNameConflict;
      done = true;
      return;
    case kPlugInMissing:
      result_ = kInvalid;
      done = true;
      return;
    case kOutOfMemory:
    case kDiskFull: return;  // Room can be made, and OK pressed again.
    default:
      result_ = code;
      done = true;
      return;
  }
}

// The magnifier shows the page under a pointer that has rested; any movement hides it.
void ArrangeDialog::Rest(Point local, std::uint32_t when) {
  if (local != lastPointer_) {
    lastPointer_ = local;
    lastMove_ = when;
    HideMagnifier();
    return;
  }
  if (magnifier_ || when - lastMove_ < kRestTicks) return;
  pendingMagnifier_ = PositionAt(local);
}

void ArrangeDialog::ShowMagnifier(std::size_t position) {
  if (magnifier_ || position > list_.Count()) return;
  const SImageThumbnail& page = list_.Pages()[position - 1];
  magnified_ = page.workPage;
  try {
    magnifiedImage_ = std::make_unique<CVirtualImage>(kMaxReducedSize);
    magnifiedImage_->Setup(*ThrowIfNull(magnified_), kMagnifiedSize);
    if (page.rotation) magnifiedImage_->RotateBy(page.rotation, true);
  } catch (const Failure&) {
    // A page that cannot be read is left out of the thumbnails already.
    HideMagnifier();
    return;
  }
  {
    const platform::ResFileGuard guard(TheLibrary().libResFile);
    magnifier_ = platform::Dialog::Load(kMagnifierWindow, platform::WindowClass::kFloating);
  }
  if (!magnifier_) return;
  magnifier_->SetDrawProc(ItemOf(*magnifier_, kMagnifiedPage), [this](platform::DialogRef, std::int16_t) {
    platform::Port& port = magnifier_->GetPort();
    const Rect into = magnifier_->Item(ItemOf(*magnifier_, kMagnifiedPage))->Bounds();
    port.EraseRect(into);
    Rect source{};
    magnifiedImage_->GetSrcRect(source);
    const platform::PortScope current(port);
    try {
      magnifiedImage_->Draw(source, FitCentred(source.right, source.bottom, into), kDrawReduced);
    } catch (const Failure&) {
      // Its tiles are gone with the work folder: nothing to show.
    }
  });
  const Point global = dialog_->GetPort().LocalToGlobal(lastPointer_);
  magnifier_->MoveTo({static_cast<std::int16_t>(global.v + 16), static_cast<std::int16_t>(global.h + 16)});
  magnifier_->Show();
  magnifier_->Draw();
}

void ArrangeDialog::HideMagnifier() {
  magnifier_.reset();
  magnifiedImage_.reset();
  magnified_ = nullptr;
}

}  // namespace

std::int32_t RunArrangeDialog(const ArrangeArguments& arguments) {
  // Nobody can arrange pages that nobody sees: unattended the dialog ends at once, as cancelled.
  if (platform::IsUnattended()) return kCancelled;
  try {
    ArrangeDialog dialog(arguments);
    return dialog.DoDialog();
  } catch (const Failure& failure) {
    switch (failure.code) {
      case kDiskFull:
      case platform::kDiskFull: CMessageBox::ShowMsgBoxByErrorCode(kDiskFullMessage); return kDiskFull;
      case kOutOfMemory:
      case platform::kOutOfMemory: CMessageBox::ShowMsgBoxByErrorCode(kMemoryMessage); return kOutOfMemory;
      case kPlugInMissing: CMessageBox::ShowMsgBoxByErrorCode(kPlugInMessage); return kInvalid;
      case kPageUnreadable: CMessageBox::ShowMsgBoxByErrorCode(kPageDataMissing); return kNameConflict;
      default: CMessageBox::ShowMsgBoxByErrorCode(kDialogFailedMessage); return failure.code;
    }
  } catch (const std::bad_alloc&) {
    CMessageBox::ShowMsgBoxByErrorCode(kMemoryMessage);
    return kOutOfMemory;
  } catch (...) {
    CMessageBox::ShowMsgBoxByErrorCode(kDialogFailedMessage);
    return kBundleFailure;
  }
}

}  // namespace pages
