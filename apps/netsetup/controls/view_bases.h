// What the picture, movie, web and name/value table pages have in common, each as the one control that such a page
// holds: the page's base calls PrepareVisible and PrepareInvisible after its own preparation, and a concrete page
// names only its picture, movie, address or rows.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QString>
#include <QTableView>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/netsetup/controls/background_view.h"
#include "netsetup/movie/api/setup_movie.h"
#include "platform/core/api/bundle.h"

class QMenu;

namespace netsetup {

// The picture of a firewall, guide or notice page. Hidden until it has a picture.
class ImagePicture : public QLabel {
 public:
  // `resources` is the folder in which a picture is looked up by name: the program's resources by default.
  explicit ImagePicture(QWidget* parent = nullptr, std::string resources = {});

  // The file at `imagePath`, or else the resource `imageName` ("LA.png"). With neither, or a file that cannot be
  // read, the picture hides; the name is not tried when a path was given.
  void PrepareVisible(const std::string& imagePath, const std::string& imageName);

 private:
  std::string resources_;
};

// The looping movie of a search, sending or waiting page, played by the SetupMovie bundle among the program's
// plug-ins into the page's movie area. Without that bundle the page shows no movie, and says nothing of it.
class MoviePlayback {
 public:
  // `plugIns` is the folder that holds SetupMovie.bundle: the program's plug-ins by default.
  explicit MoviePlayback(OVMovieView* area, std::string plugIns = {});
  ~MoviePlayback();
  MoviePlayback(const MoviePlayback&) = delete;
  MoviePlayback& operator=(const MoviePlayback&) = delete;

  bool HasMovie() const { return controller_ != nullptr; }
  void Load(const std::string& moviePath);            // once; later calls do nothing
  void PrepareVisible(const std::string& moviePath);  // loads, then plays from the start
  void PrepareInvisible();                            // stops and hides

 private:
  platform::BundlePtr bundle_;
  std::unique_ptr<setupmovie::SetupMovieController> controller_;
};

// The guide page of a web page: local guide files, shown read-only. A link to another guide page opens here; any
// other link, or a file to download, goes to the desktop's opener. Its menu offers only Back, Forward and Reload,
// and nothing can be dragged into or out of it.
class GuideBrowser : public QTextBrowser {
 public:
  using Opener = std::function<int(std::string_view url)>;
  explicit GuideBrowser(QWidget* parent = nullptr, Opener opener = {});

  // Shows the page at `url` (a file path or a file URL); hides without one, or for an address that is not a local
  // file.
  void PrepareVisible(const std::string& url);

  // The menu for a point of the page: null over a link, which has none of the three.
  std::unique_ptr<QMenu> MenuAt(const QPoint& point);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Follow(const QUrl& link);
  Opener opener_;
};

// The read-only table of names and values of a confirmation, connection or diagnosis page, without a header. Rows
// cannot be selected unless the page allows it; Reload fits the rows to their texts.
class NameValueTable : public QTableView {
 public:
  explicit NameValueTable(QWidget* parent = nullptr);

  void Clear();
  void AppendRow(const QString& name, const QString& value);
  void Reload();
  int RowCount() const { return static_cast<int>(names_.size()); }
  void SetRowsSelectable(bool selectable);

 private:
  class Model;
  std::vector<QString> names_;
  std::vector<QString> values_;
  Model* model_;
};

}  // namespace netsetup
