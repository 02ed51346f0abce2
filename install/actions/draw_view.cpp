// The window side of the install actions: alerts, views, text measuring, pictures with a transparent key colour or
// a changed exposure, the save panel, and the desktop's fonts for the scripts' text styles.
#include <QAbstractTextDocumentLayout>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "install/actions/api/draw_view.h"
#include "install/script/api/file_set.h"
#include "platform/ui/api/desktop.h"

namespace install::actions {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

double SrgbToLinear(double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }

std::uint8_t LinearToSrgb(double value) {
  value = std::clamp(value, 0.0, 1.0);
  const double encoded = value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(encoded * 255.0));
}

bool DesktopHasFont(std::string_view family, double size) {
  if (!platform::StartWindowSystem()) return false;
  const QString name = QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
  const QStringList families = QFontDatabase::families();
  const auto found = std::find_if(families.begin(), families.end(),
                                  [&](const QString& known) { return known.compare(name, Qt::CaseInsensitive) == 0; });
  if (found == families.end()) return false;
  return QFontDatabase::isScalable(*found) || QFontDatabase::pointSizes(*found).contains(static_cast<int>(size));
}

}  // namespace

// ---- pictures ----

NCImage* NCImage::initWithContentsOfFile(const std::string& path) {
  auto* image = new NCImage;
  if (!image->load(Q(path))) {
    delete image;
    return nullptr;
  }
  return image;
}

CDrawUtil::Size CDrawUtil::SetRealImagePixelSize(QImage* image) {
  if (!image || image->isNull()) return {};
  image->setDevicePixelRatio(1.0);
  return {static_cast<double>(image->width()), static_cast<double>(image->height())};
}

bool CDrawUtil::GetTransBmp(QImage* image, Size size) {
  if (!image) return false;
  const QImage source = image->convertToFormat(QImage::Format_RGB888);
  if (source.isNull()) return false;
  const int width = std::max(0, static_cast<int>(size.width));
  const int height = std::max(0, static_cast<int>(size.height));
  // The source's rows without their padding; pixels beyond the source's own size are transparent.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  for (int y = 0; y < height; ++y) {
    const int copied = y < source.height() ? std::min(width, source.width()) : 0;
    if (copied > 0) {
      std::memcpy(rgb.data() + static_cast<std::size_t>(y) * width * 3, source.constScanLine(y),
                  static_cast<std::size_t>(copied) * 3);
    }
  }
  std::vector<std::uint8_t> rgba = GetTransBmp(rgb, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = (y < source.height() ? source.width() : 0); x < width; ++x) {
      std::memset(rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4, 0, 4);
    }
  }
  auto* buffer = new (std::nothrow) std::uint8_t[std::max<std::size_t>(rgba.size(), 1)];
  if (!buffer) return false;
  std::memcpy(buffer, rgba.data(), rgba.size());
  const QImage over(buffer, width, height, 4 * width, QImage::Format_RGBA8888);
  if (auto* own = dynamic_cast<NCImage*>(image)) {
    std::uint8_t* old = own->getRepBitmapData();
    *own = over;
    own->setRepBitmapData(buffer);
    delete[] old;
  } else {
    *image = over.copy();
    delete[] buffer;
  }
  return true;
}

NCImage* CDrawUtil::AllocTransBmp(const std::string& path, bool transparent) {
  NCImage* image = NCImage::initWithContentsOfFile(path);
  if (image && transparent) GetTransBmp(image, SetRealImagePixelSize(image));
  return image;
}

void CDrawUtil::ReleaseTransBmp(QImage** image, bool freeBuffer) {
  if (!image || !*image) return;
  // Any other picture owns its pixels, which go with it.
  const auto* own = dynamic_cast<NCImage*>(*image);
  std::uint8_t* buffer = freeBuffer && own ? own->getRepBitmapData() : nullptr;
  delete *image;
  *image = nullptr;
  delete[] buffer;
}

QImage CDrawUtil::GetExposureAdjustImage(const QImage& image, float ev, bool flip) {
  if (image.isNull()) return {};
  QImage result = image.convertToFormat(QImage::Format_RGBA8888);
  // The exposure scales light, so it works on linear values: each channel times 2 to the power of the stops.
  const double gain = std::pow(2.0, static_cast<double>(ev));
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) table[value] = LinearToSrgb(SrgbToLinear(value / 255.0) * gain);
  for (int y = 0; y < result.height(); ++y) {
    std::uint8_t* pixel = result.scanLine(y);
    for (int x = 0; x < result.width(); ++x, pixel += 4) {
      for (int channel = 0; channel < 3; ++channel) pixel[channel] = table[pixel[channel]];
    }
  }
  return flip ? result.mirrored(false, true) : result;
}

QImage CDrawUtil::GetExposureAdjustImage(std::span<const std::uint8_t> data, float ev, bool flip) {
  QImage image;
  if (data.empty() || !image.loadFromData(data.data(), static_cast<int>(data.size()))) return {};
  return GetExposureAdjustImage(image, ev, flip);
}

bool CDrawUtil::DrawCIImage(const QImage& image, const Frame& frame, QPainter* painter) {
  if (!painter) return false;
  const QRectF part(frame.x, frame.y, frame.width, frame.height);
  painter->drawImage(part.topLeft(), image, part);
  return true;
}

// ---- text ----

const QFont& CDrawUtil::ConvertSizeZudFont(const QFont& font, const std::string& /*text*/, const Frame& /*frame*/) {
  return font;
}

CDrawUtil::Size CDrawUtil::GetDrawSize(const std::string& text, const QFont& font, bool wrap, double width) {
  const QFontMetricsF metrics(font);
  if (wrap) {
    // A text area of that width, as high as the text needs.
    const QRectF used = metrics.boundingRect(QRectF(0, 0, width, 0), Qt::TextWordWrap, Q(text));
    return {width, used.height()};
  }
  const QSizeF line = metrics.size(Qt::TextSingleLine, Q(text));
  return {line.width(), line.height()};
}

double CDrawUtil::GetFontLeading(const QFont* font) {
  if (!font) return 0;
  const double points = font->pointSizeF() > 0 ? font->pointSizeF() : font->pixelSize();
  return QFontMetricsF(*font).height() - points;
}

bool CDrawUtil::GetFrameRectWithVAlign(const std::string& text, const QFont* font, const Frame& frame,
                                       TextVerticalAlignment align, const Size& margin, Frame* out, bool wrap) {
  if (!font || !out) return false;
  const Size size = GetDrawSize(text, *font, wrap, frame.width);
  const double width = (wrap ? frame.width : size.width) + 2 * margin.width;
  const double height = (wrap ? frame.height : size.height) + 2 * margin.height;
  double offset = 0;
  if (align == kAlignMiddle) offset = (frame.height - (size.height + GetFontLeading(font) / 2)) / 2;
  if (align == kAlignBottom) offset = frame.height - size.height;
  *out = {frame.x, frame.y + offset, width, height - offset};
  return true;
}

CDrawUtil::Frame CDrawUtil::GetTextContainerEmptyRect(QTextEdit* view) {
  if (!view) return {};
  const QSize size = view->size();
  const QString text = view->toPlainText();
  QTextDocument* document = view->document();
  const qreal textWidth = document->textWidth();
  view->resize(780, 530);
  view->setPlainText(QString());
  // A view that is not shown lays its text out only when it is; the container is as wide as the view's inside.
  document->setTextWidth(view->width() - 2 * view->frameWidth());
  const QRectF used = document->documentLayout()->blockBoundingRect(document->firstBlock());
  view->setPlainText(text);
  view->resize(size);
  document->setTextWidth(textWidth);
  return {used.x(), used.y(), used.width(), used.height()};
}

// ---- alerts and views ----

std::int32_t CDrawUtil::ViewAlert(bool critical, const std::string* title, const std::string* message,
                                  const std::string* first, const std::string* second, const std::string* third) {
  std::vector<std::string> buttons;
  for (const std::string* button : {first, second, third}) {
    if (button) buttons.push_back(*button);
  }
  if (buttons.empty()) buttons.emplace_back("OK");
  const auto last = static_cast<std::int32_t>(kFirstButton + buttons.size() - 1);
  if (!platform::StartWindowSystem() || platform::IsUnattended()) {
    std::fprintf(stderr, "%s\n%s\n", title ? title->c_str() : "", message ? message->c_str() : "");
    return last;
  }
  QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::Information, title ? Q(*title) : QString(),
                  message ? Q(*message) : QString());
  box.setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> made;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    made.push_back(box.addButton(Q(buttons[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  }
  box.setDefaultButton(made.front());
  box.setEscapeButton(made.back());
  box.exec();
  const auto clicked = std::find(made.begin(), made.end(), box.clickedButton());
  return clicked == made.end() ? last : static_cast<std::int32_t>(kFirstButton + (clicked - made.begin()));
}

QWidget* CDrawUtil::GetParentWindow(QWidget* view) { return view ? view->window() : nullptr; }

void CDrawUtil::RemoveAllSubview(QWidget* view) {
  if (!view) return;
  for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

void CDrawUtil::RemoveAllTrackingArea(QWidget* view) {
  if (!view) return;
  view->setMouseTracking(false);
  view->setAttribute(Qt::WA_Hover, false);
}

void CDrawUtil::CallMethodAllSubView(QWidget* view, const std::string& method, QObject* first, QObject* second) {
  if (!view || method.empty()) return;
  const std::string signature = method + (!first ? "()" : !second ? "(QObject*)" : "(QObject*,QObject*)");
  const QByteArray normalized = QMetaObject::normalizedSignature(signature.c_str());
  for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const int index = child->metaObject()->indexOfMethod(normalized.constData());
    if (index < 0) continue;
    const QMetaMethod called = child->metaObject()->method(index);
    if (!first) {
      called.invoke(child, Qt::DirectConnection);
    } else if (!second) {
      called.invoke(child, Qt::DirectConnection, Q_ARG(QObject*, first));
    } else {
      called.invoke(child, Qt::DirectConnection, Q_ARG(QObject*, first), Q_ARG(QObject*, second));
    }
  }
}

// ---- the save panel ----

int NCMethodUtil::callNSSavePanelRunModal(QFileDialog* panel, const std::string* path, const std::string* name) {
  if (!panel) return 0;
  if (path) {
    const QUrl folder = QUrl::fromLocalFile(Q(*path));
    if (path->empty() || !folder.isValid()) return 0;
    panel->setDirectoryUrl(folder);
  }
  if (name) panel->selectFile(Q(*name));
  if (platform::IsUnattended()) return 0;
  return panel->exec() == QDialog::Accepted ? 1 : 0;
}

std::optional<std::string> CFileUtil::OpenFileSavePanel(const std::string* path, const std::string* name,
                                                        const std::string* title) {
  if (!platform::StartWindowSystem()) return std::nullopt;
  QFileDialog panel;
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setOption(QFileDialog::DontUseNativeDialog);
  if (title) panel.setWindowTitle(Q(*title));
  const std::string start = path ? GetPathToExistPath(*path, true) : std::string();
  if (NCMethodUtil::callNSSavePanelRunModal(&panel, start.empty() ? nullptr : &start, name) != 1) {
    return std::nullopt;
  }
  const QStringList chosen = panel.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

// ---- fonts ----

void UseDesktopFontsForScripts() { script::CInfWalkList::SetFontAvailableFunc(&DesktopHasFont); }

}  // namespace install::actions
