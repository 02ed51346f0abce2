// The window of a package's panes: the pane's title (or the package's name) above what the pane shows, and Back and
// Continue beneath. The installer's own summary comes last, where Continue becomes Close.
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "companions/installer/panes.h"
#include "companions/installer/window.h"

namespace installer {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The last pane: what the installation came to.
class SummaryPane final : public InstallerPane {
 public:
  SummaryPane(InstallerSection* section, const std::string& title, const std::string& message)
      : InstallerPane(section), title_(title) {
    // Laid out as a pane lays out its own view, so that its text lines up with theirs.
    view_ = std::make_unique<QWidget>();
    view_->setAccessibleName(Q(title));
    auto* layout = new QVBoxLayout(view_.get());
    auto* label = new QLabel(Q(message));
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
  }
  std::string title() const override { return title_; }
  QWidget* contentView() override { return view_.get(); }

 private:
  std::string title_;
  std::unique_ptr<QWidget> view_;
};

class PaneWindow final : public QDialog, public PaneView {
 public:
  PaneWindow(const Texts& text, const std::string& heading) : text_(text), heading_(heading) {
    setWindowTitle(Q(text("WindowTitle")));
    setAccessibleName(windowTitle());
    setMinimumSize(560, 380);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel;
    QFont font = title_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title_->setFont(font);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    area_ = new QVBoxLayout;
    area_->setContentsMargins(0, 8, 0, 8);
    layout->addLayout(area_, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    back_ = new QPushButton(Q(text("Back")));
    back_->setAccessibleName(back_->text());
    back_->setAutoDefault(false);
    continue_ = new QPushButton(Q(text("Continue")));
    continue_->setDefault(true);
    buttons->addWidget(back_);
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
  }

  // The pane's view belongs to the pane, which may outlive this window, or not.
  ~PaneWindow() override { Detach(); }

  void Bind(PaneSection& section) {
    connect(back_, &QPushButton::clicked, this, [&section] { section.Back(); });
    connect(continue_, &QPushButton::clicked, this, [&section] { section.Continue(); });
  }

  void ShowPane(InstallerPane& pane, bool last) override {
    Detach();
    const std::string title = pane.title();
    title_->setText(Q(title.empty() ? heading_ : title));
    continue_->setText(Q(text_(last ? "Close" : "Continue")));
    continue_->setAccessibleName(continue_->text());
    if (QWidget* view = pane.contentView()) {
      shown_ = view;
      area_->addWidget(view);
      view->show();
    }
    continue_->setFocus();
  }

  void SetBackEnabled(bool enabled) override { back_->setEnabled(enabled); }
  void Finish() override { accept(); }

 private:
  void Detach() {
    if (!shown_) return;
    shown_->hide();
    area_->removeWidget(shown_);
    shown_->setParent(nullptr);
    shown_ = nullptr;
  }

  Texts text_;
  std::string heading_;
  QLabel* title_ = nullptr;
  QVBoxLayout* area_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* continue_ = nullptr;
  QPointer<QWidget> shown_;
};

std::string WithName(std::string text, const std::string& name) {
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

bool ShowPanes(const Texts& text, const Package& package, const std::vector<std::string>& bundles) {
  PaneWindow window(text, WithName(text("PanesHeading"), package.name));
  // Made after the window, so that the panes and their views go first.
  PaneSection section(window);
  if (!section.LoadPanes(bundles)) return false;
  section.AddPane(std::make_unique<SummaryPane>(&section, text("SummaryTitle"), text("Installed")));
  window.Bind(section);
  section.Start();
  window.exec();
  return true;
}

}  // namespace installer
