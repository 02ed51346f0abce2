#include "companions/ui/scan_window.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIODevice>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/core/api/draft.h"

namespace scanui {
namespace {

QImage ToQImage(const picture::Picture& image) {
  const int width = static_cast<int>(image.Width()), height = static_cast<int>(image.Height());
  QImage out(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int channel = image.Channels() == 3 ? c : 0;
        const std::uint16_t sample = image.At(x, y, channel);
        row[x * 3 + c] = static_cast<std::uint8_t>(image.Depth() == 1    ? sample * 255
                                                   : image.Depth() == 16 ? sample >> 8
                                                                         : sample);
      }
    }
  }
  return out;
}

constexpr QSize kLeastPreview(200, 140);
constexpr int kHintMargin = 12;
// Good enough to read small print in a scanned page, a third the size of the best.
constexpr int kJpegQuality = 90;

// Qt's image writers straight into a draft's descriptor, keeping the errno of a write that failed: a full disk is
// then told as one, not as a file that could not be written for no reason.
class DescriptorSink : public QIODevice {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  int Cause() const { return cause_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    for (qint64 done = 0; done < size;) {
      const ssize_t wrote = ::write(descriptor_, data + done, static_cast<std::size_t>(size - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        cause_ = wrote < 0 ? errno : ENOSPC;
        return -1;
      }
      done += wrote;
    }
    return size;
  }

 private:
  int descriptor_;
  int cause_ = 0;
};
constexpr QSize kWindowSize(500, 720);
// What a window manager adds around a window: its title bar and borders.
constexpr QSize kFrameRoom(16, 48);
// The widest of the adjustment dialogs, and the gap between it and this window.
constexpr int kAdjustmentGap = 8;

// The host's Quit key, Control-Q.
bool IsQuitKey(const QKeyEvent& key) { return key.key() == Qt::Key_Q && (key.modifiers() & Qt::ControlModifier); }

// The glass, on which the area to scan is dragged.
class PreviewArea : public QWidget {
 public:
  PreviewArea() {
    // The glass gives way on a small screen, so that the buttons below it stay in reach.
    setMinimumSize(kLeastPreview);
    setCursor(Qt::CrossCursor);
    setAccessibleName("Preview");
  }

  void SetImage(QImage image, bool keepArea = false) {
    image_ = std::move(image);
    if (!keepArea) selection_ = {};
    Describe();
    update();
  }
  // What the empty preview says, which depends on the source: there is no glass in a feeder.
  void SetHint(QString hint) {
    hint_ = hint.isEmpty() ? kGlassHint : std::move(hint);
    Describe();
    update();
  }
  Selection Area() const { return selection_; }

  // Until the next click on the glass (its place, as fractions) or Escape (nothing). Escape is heard wherever the
  // keyboard is, in any of the program's windows: a click elsewhere (on Scan, say) takes the focus from the glass,
  // and the adjustment dialog that asked for the pick may have it. The host's Quit key ends the pick too, and then
  // goes its way, as it would without a pick.
  std::optional<QPointF> PickPoint() {
    if (image_.isNull()) return std::nullopt;
    picked_.reset();
    picking_ = true;
    cancelled_ = false;
    setCursor(Qt::PointingHandCursor);
    setFocus();
    qApp->installEventFilter(this);
    while (picking_ && isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    qApp->removeEventFilter(this);
    picking_ = false;
    setCursor(Qt::CrossCursor);
    return cancelled_ ? std::nullopt : picked_;
  }
  bool Picking() const { return picking_; }
  void EndPicking() {
    cancelled_ = true;
    picking_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (!picking_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)) {
      return QWidget::eventFilter(watched, event);
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (IsQuitKey(key)) {
      if (type == QEvent::KeyPress) EndPicking();
      return false;
    }
    if (key.key() != Qt::Key_Escape) return false;
    // Taken before any shortcut or window can answer it.
    event->accept();
    if (type == QEvent::KeyPress) EndPicking();
    return true;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x60, 0x60, 0x60));
    const QRect glass = Glass();
    if (image_.isNull()) {
      painter.fillRect(glass, Qt::white);
      painter.setPen(Qt::darkGray);
      // Clear of the edges, where the chosen area's frame runs.
      painter.drawText(glass.adjusted(kHintMargin, kHintMargin, -kHintMargin, -kHintMargin),
                       Qt::AlignCenter | Qt::TextWordWrap, hint_);
    } else {
      painter.drawImage(glass, image_);
    }
    const QRectF chosen(glass.left() + selection_.left * glass.width(), glass.top() + selection_.top * glass.height(),
                        (selection_.right - selection_.left) * glass.width(),
                        (selection_.bottom - selection_.top) * glass.height());
    painter.setPen(QPen(QColor(0x00, 0x78, 0xd4), 2, Qt::DashLine));
    painter.drawRect(chosen.adjusted(1, 1, -1, -1));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (picking_) {
      picked_ = Fraction(event->position());
      picking_ = false;
      return;
    }
    start_ = Fraction(event->position());
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_) Drag(Fraction(event->position()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    const QPointF end = Fraction(event->position());
    // A click without a drag gives back the whole glass.
    if (std::abs(end.x() - start_.x()) < 0.01 || std::abs(end.y() - start_.y()) < 0.01) {
      selection_ = {};
      update();
    } else {
      Drag(end);
    }
  }

 private:
  // The glass keeps its proportions inside the widget.
  QRect Glass() const {
    const QSize room = size() - QSize(16, 16);
    const QSize shape = image_.isNull() ? QSize(850, 1169) : image_.size();
    const QSize fitted = shape.scaled(room, Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
  }
  QPointF Fraction(QPointF at) const {
    const QRect glass = Glass();
    return {std::clamp((at.x() - glass.left()) / std::max(1, glass.width()), 0.0, 1.0),
            std::clamp((at.y() - glass.top()) / std::max(1, glass.height()), 0.0, 1.0)};
  }
  void Drag(QPointF end) {
    selection_ = {std::min(start_.x(), end.x()), std::min(start_.y(), end.y()), std::max(start_.x(), end.x()),
                  std::max(start_.y(), end.y())};
    update();
  }

  // The painted hint is read out too, as long as it is shown.
  void Describe() { setAccessibleDescription(image_.isNull() ? hint_ : QString()); }

  QImage image_;
  static constexpr char kGlassHint[] = "Press Preview to see what lies on the glass";
  QString hint_ = kGlassHint;
  Selection selection_;
  QPointF start_;
  bool dragging_ = false;
  bool picking_ = false, cancelled_ = false;
  std::optional<QPointF> picked_;
};

class Window : public QWidget {
 public:
  std::function<void()> onClose, onCancel;
  bool closed = false;
  bool busy = false;

 protected:
  // While a scan runs, closing the window in any way cancels the scan, and the window stays to say so: a scan never
  // goes on unseen.
  void closeEvent(QCloseEvent* event) override {
    if (busy) {
      event->ignore();
      if (onCancel) onCancel();
      return;
    }
    closed = true;
    event->accept();
    if (onClose) onClose();
  }
  // The host's Quit key ends the scan as Cancel does; the key still goes on to the host, which quits once the scan
  // has ended.
  void keyPressEvent(QKeyEvent* event) override {
    if (busy && IsQuitKey(*event)) {
      if (onCancel) onCancel();
      event->ignore();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

// A setting that the wheel changes only once it has been given the keyboard: on a small screen the window's content
// scrolls, and a wheel turned to reach the buttons must not change the source, type or resolution that it passes over.
class SettingBox : public QComboBox {
 public:
  SettingBox() { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (!hasFocus()) return event->ignore();
    QComboBox::wheelEvent(event);
  }
};

// Where a choice keeps its hint.
constexpr int kHintRole = Qt::UserRole + 1;

void Fill(QComboBox* box, const std::vector<Choice>& choices, std::uint32_t current) {
  box->clear();
  for (const Choice& choice : choices) {
    box->addItem(QString::fromStdString(choice.label), choice.value);
    if (!choice.hint.empty()) box->setItemData(box->count() - 1, QString::fromStdString(choice.hint), kHintRole);
  }
  const int index = box->findData(current);
  box->setCurrentIndex(index >= 0 ? index : 0);
  box->setEnabled(box->count() > 1);
}

std::uint32_t Current(const QComboBox* box) { return box->currentData().toUInt(); }

}  // namespace

struct ScanWindow::Widgets {
  QPointer<Window> window = new Window;
  QComboBox* source = new SettingBox;
  QComboBox* type = new SettingBox;
  QComboBox* resolution = new SettingBox;
  QComboBox* fileType = new SettingBox;
  QCheckBox* arrange = new QCheckBox("&Arrange the pages first");
  QPushButton* savePagesButton = new QPushButton("Save pa&ges");
  std::size_t pagesWaiting = 0;
  PreviewArea* preview = new PreviewArea;
  QPushButton* previewButton = new QPushButton("&Preview");
  QPushButton* scanButton = new QPushButton("&Scan");
  QPushButton* cancelButton = new QPushButton("Cancel");
  QPushButton* closeButton = new QPushButton("C&lose");
  QProgressBar* progress = new QProgressBar;
  QLabel* status = new QLabel;
  std::vector<QPushButton*> adjustments;
  bool adjustable = false;
};

void ScanWindow::ShowSourceHint(Widgets& w) { w.preview->SetHint(w.source->currentData(kHintRole).toString()); }

ScanWindow::ScanWindow(const std::string& scannerName, Actions actions) : widgets_(std::make_unique<Widgets>()) {
  Widgets& w = *widgets_;
  w.window->setWindowTitle(QString::fromStdString(scannerName));
  w.window->setAttribute(Qt::WA_DeleteOnClose, false);

  auto* settings = new QFormLayout;
  settings->addRow("&Document source:", w.source);
  settings->addRow("&Image type:", w.type);
  settings->addRow("&Resolution:", w.resolution);
  settings->addRow("&File type:", w.fileType);
  settings->addRow("", w.arrange);
  w.source->setAccessibleName("Document source");
  w.type->setAccessibleName("Image type");
  w.resolution->setAccessibleName("Resolution");
  w.fileType->setAccessibleName("File type");
  w.fileType->addItem("A file of each scan", static_cast<int>(FileType::kEachScan));
  w.fileType->addItem("Several pages: PDF", static_cast<int>(FileType::kPagesPdf));
  w.fileType->addItem("Several pages: TIFF", static_cast<int>(FileType::kPagesTiff));
  w.arrange->setEnabled(false);
  w.savePagesButton->setEnabled(false);
  QObject::connect(w.fileType, &QComboBox::activated,
                   [&w](int) { w.arrange->setEnabled(w.fileType->currentIndex() != 0); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(w.previewButton);
  buttons->addStretch();
  buttons->addWidget(w.cancelButton);
  buttons->addWidget(w.closeButton);
  buttons->addWidget(w.savePagesButton);
  buttons->addWidget(w.scanButton);
  w.scanButton->setDefault(true);
  w.cancelButton->setEnabled(false);
  w.cancelButton->setShortcut(Qt::Key_Escape);

  w.status->setWordWrap(true);
  w.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  w.status->setMinimumHeight(36);
  w.progress->setRange(0, 100);
  // The preview keeps its size while the bar comes and goes.
  QSizePolicy keepRoom = w.progress->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  w.progress->setSizePolicy(keepRoom);
  w.progress->setVisible(false);

  // The adjustments under the preview, each opening its dialog: ids of ToneStudio's dialogs.
  auto* adjust = new QHBoxLayout;
  w.adjustable = static_cast<bool>(actions.adjust);
  for (const auto& [title, dialog] : {std::pair<const char*, std::uint32_t>{"Levels…", 2},
                                      {"Tone Curve…", 0},
                                      {"Image Control…", 1},
                                      {"Colour Palette…", 4}}) {
    auto* button = new QPushButton(title);
    button->setEnabled(static_cast<bool>(actions.adjust));
    QObject::connect(button, &QPushButton::clicked, [a = actions.adjust, dialog] {
      if (a) a(dialog);
    });
    adjust->addWidget(button);
    w.adjustments.push_back(button);
  }

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addLayout(settings);
  column->addWidget(w.preview, 1);
  column->addLayout(adjust);
  column->addWidget(w.progress);
  column->addWidget(w.status);
  column->addLayout(buttons);
  // The window never grows beyond the screen: on a small one, or at a large scale, its content scrolls instead, so
  // that every button can still be reached.
  auto* scroller = new QScrollArea;
  scroller->setFrameShape(QFrame::NoFrame);
  // The frame is no stop of Tab: the keyboard starts on the first setting, where it shows, and the frame still scrolls
  // to each control that Tab reaches.
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setWidgetResizable(true);
  scroller->setWidget(content);
  auto* outer = new QVBoxLayout(w.window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroller);
  QSize size = kWindowSize;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() - kFrameRoom);
    // At the screen's left edge, where a window manager would otherwise centre it: the adjustment dialogs then find
    // room on its right, beside the preview that they change.
    w.window->move(screen->availableGeometry().topLeft());
  }
  w.window->resize(size);

  QObject::connect(w.previewButton, &QPushButton::clicked, [a = actions.preview] { a(); });
  QObject::connect(w.scanButton, &QPushButton::clicked, [a = actions.scan] { a(); });
  QObject::connect(w.cancelButton, &QPushButton::clicked, [a = actions.cancel] { a(); });
  QObject::connect(w.savePagesButton, &QPushButton::clicked, [a = actions.savePages] {
    if (a) a();
  });
  QObject::connect(w.closeButton, &QPushButton::clicked, [window = w.window] { window->close(); });
  QObject::connect(w.source, &QComboBox::activated, [a = actions.sourceChanged](int) { a(); });
  QObject::connect(w.source, &QComboBox::currentIndexChanged, [&w](int) { ShowSourceHint(w); });
  w.window->onClose = actions.close;
  w.window->onCancel = actions.cancel;
}

ScanWindow::~ScanWindow() { delete widgets_->window.data(); }

void ScanWindow::SetSources(const std::vector<Choice>& choices, std::uint32_t current) {
  Fill(widgets_->source, choices, current);
  // Filling changed the source before each choice had its hint.
  ShowSourceHint(*widgets_);
}
void ScanWindow::SetImageTypes(const std::vector<Choice>& choices, std::uint32_t current) {
  Fill(widgets_->type, choices, current);
}
void ScanWindow::SetResolutions(const std::vector<Choice>& choices, std::uint32_t current) {
  Fill(widgets_->resolution, choices, current);
}
std::uint32_t ScanWindow::Source() const { return Current(widgets_->source); }
std::uint32_t ScanWindow::ImageType() const { return Current(widgets_->type); }
std::uint32_t ScanWindow::Resolution() const { return Current(widgets_->resolution); }

ScanWindow::FileType ScanWindow::Type() const {
  return static_cast<FileType>(widgets_->fileType->currentData().toInt());
}
void ScanWindow::SetType(FileType type) {
  Widgets& w = *widgets_;
  const int index = w.fileType->findData(static_cast<int>(type));
  if (index < 0) return;
  w.fileType->setCurrentIndex(index);
  w.arrange->setEnabled(index != 0);
}

bool ScanWindow::ArrangeFirst() const { return widgets_->arrange->isChecked(); }

void ScanWindow::SetPagesWaiting(std::size_t pages) {
  Widgets& w = *widgets_;
  w.pagesWaiting = pages;
  w.savePagesButton->setEnabled(pages > 0 && w.scanButton->isEnabled());
  // The pages that wait go into one file of one type.
  w.fileType->setEnabled(pages == 0 && w.scanButton->isEnabled());
}

void ScanWindow::SetPreview(const picture::Picture& image) { widgets_->preview->SetImage(ToQImage(image)); }
void ScanWindow::ShowAdjustedPreview(const picture::Picture& image) {
  widgets_->preview->SetImage(ToQImage(image), true);
}
Selection ScanWindow::Area() const { return widgets_->preview->Area(); }

void ScanWindow::SetBusy(bool busy, const std::string& what) {
  Widgets& w = *widgets_;
  for (QWidget* widget :
       std::initializer_list<QWidget*>{w.source, w.type, w.resolution, w.previewButton, w.scanButton, w.closeButton,
                                       w.preview, w.fileType, w.arrange, w.savePagesButton}) {
    widget->setEnabled(!busy);
  }
  // Only Cancel can be pressed while a scan runs: neither the adjustments nor the host's menus.
  for (QPushButton* button : w.adjustments) button->setEnabled(!busy && w.adjustable);
  if (auto* menus = w.window->findChild<QMenuBar*>()) menus->setEnabled(!busy);
  w.window->busy = busy;
  if (!busy) {
    w.savePagesButton->setEnabled(w.pagesWaiting > 0);
    w.fileType->setEnabled(w.pagesWaiting == 0);
    w.arrange->setEnabled(w.fileType->currentIndex() != 0);
    w.source->setEnabled(w.source->count() > 1);
    w.type->setEnabled(w.type->count() > 1);
    w.resolution->setEnabled(w.resolution->count() > 1);
  }
  w.cancelButton->setEnabled(busy);
  w.progress->setVisible(busy);
  w.progress->setValue(0);
  if (busy) ShowStatus(what);
}

void ScanWindow::SetProgress(int percent) { widgets_->progress->setValue(std::clamp(percent, 0, 100)); }

void ScanWindow::ShowStatus(const std::string& text, bool problem) {
  widgets_->status->setStyleSheet(problem ? "color: #b00020;" : "");
  widgets_->status->setText(QString::fromStdString(text));
}

bool ScanWindow::IsPicking() const { return widgets_->preview->Picking(); }
void ScanWindow::EndPicking() { widgets_->preview->EndPicking(); }

std::optional<std::pair<double, double>> ScanWindow::PickPreviewPoint() {
  const std::optional<QPointF> point = widgets_->preview->PickPoint();
  if (!point) return std::nullopt;
  return std::pair(point->x(), point->y());
}

void ScanWindow::WriteImage(const picture::Picture& image, const std::string& file, const char* format, double dpi) {
  QImage out;
  if (image.Channels() == 3) {
    out = ToQImage(image);
  } else if (image.Depth() == 1 && std::strcmp(format, "BMP") == 0) {
    // Both keep 0 as black.
    out = QImage(static_cast<int>(image.Width()), static_cast<int>(image.Height()), QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
      const auto row = image.Row(y);
      std::copy(row.begin(), row.end(), out.scanLine(static_cast<int>(y)));
    }
  } else {
    out = QImage(static_cast<int>(image.Width()), static_cast<int>(image.Height()), QImage::Format_Grayscale8);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
      std::uint8_t* row = out.scanLine(static_cast<int>(y));
      for (std::uint32_t x = 0; x < image.Width(); ++x) {
        const std::uint16_t sample = image.At(x, y);
        row[x] = static_cast<std::uint8_t>(image.Depth() == 1    ? sample * 255
                                           : image.Depth() == 16 ? sample >> 8
                                                                 : sample);
      }
    }
  }
  if (out.isNull()) throw picture::Error("there is not enough memory for the picture.");
  if (dpi > 0) {
    const int perMetre = static_cast<int>(dpi / 0.0254 + 0.5);
    out.setDotsPerMeterX(perMetre);
    out.setDotsPerMeterY(perMetre);
  }
  // Into a draft beside the file, which takes its name once it is whole on the disk: never through a link that stands
  // in the file's place, and never a half-written file under that name.
  // Each failure says its cause as the PNG and TIFF writers do; only an encoder that fails of itself has none to give.
  platform::Result<platform::Draft> draft = platform::Draft::Begin(file);
  if (!draft) throw picture::CannotWrite(file, draft.error);
  DescriptorSink written(draft->Descriptor());
  if (!out.save(&written, format, kJpegQuality)) {
    if (written.Cause() != 0) throw picture::CannotWriteErrno(file, written.Cause());
    throw picture::Error(std::string("the ") + format + " file could not be written.");
  }
  if (const platform::OSErr committed = draft->Commit(); committed != platform::kNoErr)
    throw picture::CannotWrite(file, committed);
}

void ScanWindow::KeepResponsive() { QApplication::processEvents(QEventLoop::AllEvents, 20); }

void ScanWindow::Show() {
  widgets_->window->show();
  widgets_->window->raise();
  widgets_->window->activateWindow();
}
void ScanWindow::Hide() { widgets_->window->hide(); }
bool ScanWindow::IsClosed() const { return !widgets_->window || widgets_->window->closed; }

std::pair<int, int> ScanWindow::AdjustmentPlace(int width) const {
  const QWidget& window = *widgets_->window;
  const QRect frame = window.frameGeometry();
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
  // Beside the window, on its right where there is room, else on its left, else at the screen's right edge.
  int left = frame.right() + 1 + kAdjustmentGap;
  if (left + width > room.right() + 1) left = frame.left() - kAdjustmentGap - width;
  if (left < room.left()) left = std::max(room.left(), room.right() + 1 - width);
  return {left, std::max(room.top(), frame.top())};
}

}  // namespace scanui
