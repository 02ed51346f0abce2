/*
 * Fills the parts of a wizard page: a picture label, a movie played by a plug-in bundle, a browser
 * for local guide pages and a two-column table. Showing a page means calling PrepareVisible: the
 * picture and the browser hide themselves when they have nothing valid to show, while the movie
 * leaves its area to the controller from the bundle. Link clicks in the browser end in Follow,
 * which either stays in the browser or calls the opener. The table keeps its rows itself and its
 * model reads through to them, so changes are made between the model's begin and end calls; Reload
 * then fits the sizes.
 */
#include "apps/netsetup/controls/view_bases.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QUrl>
#include <utility>

#include "platform/events/api/programs.h"

namespace netsetup {
namespace {

// Gives an empty string when there is no main bundle, which the callers take as having no folder.
std::string ProgramFolder(platform::BundleFolder folder) {
  const platform::BundlePtr program = platform::MainBundle();
  return program ? program->FolderPath(folder) : std::string();
}

// A drawn picture is drawn at the screen's own resolution, so that it stays sharp on a dense screen.
QPixmap ReadPicture(const QString& path, qreal ratio) {
  // The bundle's pictures are some kilobytes each.
  constexpr qint64 kPictureMostBytes = 16 << 20;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Asking for one byte over the limit tells a file of exactly 16 MiB, which is accepted, from a
  // larger one, without reading the rest of it.
  const QByteArray read = file.read(kPictureMostBytes + 1);
  if (read.size() > kPictureMostBytes) return {};
  QBuffer bytes;
  bytes.setData(read);
  bytes.open(QIODevice::ReadOnly);
  QImageReader reader(&bytes);
  // An image is enlarged while it is decoded, where its format can do that; otherwise it is read
  // at its own size. At ratio 2 a 320 by 200 drawing is read as 640 by 400.
  const bool scalable = ratio > 1 && reader.supportsOption(QImageIOHandler::ScaledSize) && reader.size().isValid();
  if (scalable) reader.setScaledSize(reader.size() * ratio);
  QPixmap picture = QPixmap::fromImage(reader.read());
  // Marks the extra pixels as density, so that the 640 by 400 picture still takes up 320 by 200 in
  // the layout.
  if (scalable) picture.setDevicePixelRatio(ratio);
  return picture;
}

}  // namespace

ImagePicture::ImagePicture(QWidget* parent, std::string resources)
    : QLabel(parent),
      resources_(resources.empty() ? ProgramFolder(platform::BundleFolder::kResources) : std::move(resources)) {
  setAlignment(Qt::AlignCenter);
  hide();
}

void ImagePicture::PrepareVisible(const std::string& imagePath, const std::string& imageName) {
  const qreal ratio = devicePixelRatioF();
  QPixmap image;
  // A path, once given, decides the matter: if it cannot be read, the name is not tried.
  if (!imagePath.empty()) {
    image = ReadPicture(QString::fromStdString(imagePath), ratio);
  } else if (!imageName.empty() && !resources_.empty()) {
    const QFileInfo name(QString::fromStdString(imageName));
    // "case_fin.svg" splits into "case_fin" and "svg", and "a.b.svg" into "a.b" and "svg". A name
    // such as ".svg" has an empty base and is refused.
    const QString base = name.completeBaseName();
    const QString extension = name.suffix();
    // Only a plain name: nothing of a folder.
    if (!base.isEmpty() && imageName.find('/') == std::string::npos)
      image = ReadPicture(
          QString::fromStdString(resources_) + '/' + base + (extension.isEmpty() ? "" : "." + extension), ratio);
  }
  if (image.isNull()) {
    // Drops the former picture, so that an old one cannot come back with the label.
    setPixmap({});
    if (!isHidden()) hide();
    return;
  }
  setPixmap(image);
  // isHidden looks at the label's own state, so this also works while its window is not yet shown.
  if (isHidden()) show();
}

// Without a folder, an area, the bundle or its entry, controller_ stays null, and the other
// methods then do nothing.
MoviePlayback::MoviePlayback(OVMovieView* area, std::string plugIns) {
  if (plugIns.empty()) plugIns = ProgramFolder(platform::BundleFolder::kPlugIns);
  if (plugIns.empty() || !area) return;
  // Kept in a member because the controller's code comes from this bundle.
  bundle_ = platform::OpenBundle(plugIns + "/" + setupmovie::kBundleName);
  setupmovie::ControllerEntry* make = nullptr;
  if (bundle_ && bundle_->Bind(setupmovie::kControllerEntry, make)) controller_.reset(make(area));
}

MoviePlayback::~MoviePlayback() = default;

void MoviePlayback::Load(const std::string& moviePath) {
  if (controller_) controller_->Load(moviePath);
}

void MoviePlayback::PrepareVisible(const std::string& moviePath) {
  Load(moviePath);
  if (controller_) controller_->PrepareVisible();
}

void MoviePlayback::PrepareInvisible() {
  if (controller_) controller_->PrepareInvisible();
}

GuideBrowser::GuideBrowser(QWidget* parent, Opener opener)
    : QTextBrowser(parent), opener_(opener ? std::move(opener) : Opener(platform::OpenUrl)) {
  setReadOnly(true);
  // QTextBrowser would otherwise load each clicked link itself; with this off it still emits
  // anchorClicked, and Follow decides.
  setOpenLinks(false);
  setAcceptDrops(false);
  // Without selection by mouse there is nothing to drag out; links still work by mouse and keyboard.
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard | Qt::TextSelectableByKeyboard);
  setAccessibleName(tr("Guide"));
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { Follow(link); });
  hide();
}

void GuideBrowser::PrepareVisible(const std::string& url) {
  const QString text = QString::fromStdString(url);
  // A plain path is turned into a file address as a whole, so a '#' in a file name is not taken
  // for the start of a fragment.
  const QUrl address = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
  if (url.empty() || !address.isLocalFile()) {
    hide();
    return;
  }
  show();
  // Read again each time the page is shown, in case the file changed.
  if (source() == address)
    reload();
  else
    setSource(address);
}

void GuideBrowser::Follow(const QUrl& link) {
  const QUrl target = source().resolved(link);
  // Must be tested first: "#top" resolves to the current page, whose suffix would pass the next
  // test and load it as a new source.
  if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
    scrollToAnchor(link.fragment());
  } else if (target.isLocalFile() && QStringList{"html", "htm"}.contains(QFileInfo(target.path()).suffix().toLower())) {
    setSource(target);
  } else {
    opener_(target.toString().toStdString());
  }
}

// Returns null over a link, and the caller then shows nothing. Back and Forward are enabled by the
// history at this moment, so the menu is built anew for each request.
std::unique_ptr<QMenu> GuideBrowser::MenuAt(const QPoint& point) {
  if (!anchorAt(point).isEmpty()) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(tr("Back"), this, &QTextBrowser::backward)->setEnabled(isBackwardAvailable());
  menu->addAction(tr("Forward"), this, &QTextBrowser::forward)->setEnabled(isForwardAvailable());
  menu->addAction(tr("Reload"), this, &QTextBrowser::reload);
  return menu;
}

void GuideBrowser::contextMenuEvent(QContextMenuEvent* event) {
  // exec blocks until the menu closes, so the menu lives as long as it is needed.
  if (std::unique_ptr<QMenu> menu = MenuAt(event->pos())) menu->exec(event->globalPos());
  event->accept();
}

// Holds no rows of its own. It is a child of the table, so its plain pointer back stays valid for
// as long as it is used.
class NameValueTable::Model final : public QAbstractTableModel {
 public:
  explicit Model(NameValueTable* table) : QAbstractTableModel(table), table_(table) {}

  // A valid parent means a cell, and cells have no rows below them in a flat table.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : table_->RowCount(); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (!index.isValid() || index.row() >= table_->RowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    return index.column() == 0 ? table_->names_[row] : table_->values_[row];
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? tr("Name") : tr("Value");
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | (selectable_ ? Qt::ItemIsSelectable : Qt::NoItemFlags)
                           : Qt::NoItemFlags;
  }

  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endResetModel;
  bool selectable_ = false;

 private:
  NameValueTable* table_;
};

// setModel does not take ownership; the model is deleted as a child of the table.
NameValueTable::NameValueTable(QWidget* parent) : QTableView(parent), model_(new Model(this)) {
  setModel(model_);
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setShowGrid(false);
  setWordWrap(true);
  setTabKeyNavigation(false);  // Tab leaves the table; the arrows move in it
  setAccessibleName(tr("Details"));
}

void NameValueTable::Clear() {
  model_->beginResetModel();
  names_.clear();
  values_.clear();
  model_->endResetModel();
}

void NameValueTable::AppendRow(const QString& name, const QString& value) {
  // First and last are the same index, one past the end: with 3 rows, row 3 is announced. Both
  // lists must grow before endInsertRows, when the view may ask for the new row.
  model_->beginInsertRows({}, RowCount(), RowCount());
  names_.push_back(name);
  values_.push_back(value);
  model_->endInsertRows();
}

void NameValueTable::Reload() {
  resizeColumnToContents(0);
  // Room between a name and its value, so that the two read as two columns.
  setColumnWidth(0, columnWidth(0) + 3 * fontMetrics().averageCharWidth());
  // Comes last, because the height of wrapped text depends on the column widths.
  resizeRowsToContents();
}

void NameValueTable::SetRowsSelectable(bool selectable) {
  // The reset makes the view ask for the flags again and drops a selection already made. The flags
  // and the selection mode must change together, since either alone can prevent selecting.
  model_->beginResetModel();
  model_->selectable_ = selectable;
  model_->endResetModel();
  setSelectionMode(selectable ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
}

}  // namespace netsetup
