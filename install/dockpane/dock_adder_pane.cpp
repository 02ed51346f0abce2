// DockAdderPane's window: the message and the check box, and the installer's events that drive its Dock work.
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "companions/installer/api/installer_pane.h"
#include "install/dockpane/dock_adder.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"

namespace {

using installer::PaneDirection;

// The adder is made in willEnterPane and used by the events after it, which is why each of them
// checks that it exists. The box's state is handed over when the pane is left, not when it is
// clicked.
class DockAdderPanePane final : public installer::InstallerPane {
 public:
  explicit DockAdderPanePane(installer::InstallerSection* section) : InstallerPane(section) {
    view_ = std::make_unique<QWidget>();
    view_->setAccessibleName("Dock");
    // The layout, label and check box are children of the view, which deletes them; message_ and
    // check_ are plain pointers that hold as long as view_ does.
    auto* layout = new QVBoxLayout(view_.get());
    message_ = new QLabel(view_.get());
    message_->setWordWrap(true);
    check_ = new QCheckBox(view_.get());
    layout->addWidget(message_);
    layout->addWidget(check_);
    layout->addStretch();
  }

  void willEnterPane(PaneDirection) override {
    const platform::BundlePtr self = platform::ThisBundle();
    const std::string resources = self ? self->FolderPath(platform::BundleFolder::kResources) : std::string();
    // Each entry reads the settings again and replaces the adder of an earlier visit.
    adder_.emplace(dockpane::ReadPluginControl((std::filesystem::path(resources) / "PluginControl.plist").string()),
                   dock_);
  }

  void didEnterPane(PaneDirection) override {
    if (!adder_) return;
    setPreviousEnabled(adder_->PreviousEnabled());
    // The box is set anew on each entry, so a choice made on an earlier visit gives way to what
    // the settings and the Dock say now.
    check_->setChecked(adder_->InitiallyChecked());
    const platform::BundlePtr self = platform::ThisBundle();
    // Without a bundle the key itself becomes the text.
    const auto text = [&](const char* key) { return QString::fromStdString(self ? self->LocalizedString(key) : key); };
    message_->setText(text("PANEL_MESSAGE"));
    check_->setText(text("PANEL_CHECKBUTTON"));
    check_->setAccessibleName(check_->text());
  }

  bool shouldExitPane(PaneDirection) override {
    // The Dock work runs in both directions, and its outcome does not hold the person back.
    if (adder_) adder_->Leave(check_->isChecked());
    return true;
  }

  // The pane now shown takes over the Back state that the settings give it.
  void didExitPane(PaneDirection) override {
    if (InstallerPane* next = activePane(); next && next != this && adder_)
      next->setPreviousEnabled(adder_->NextPanePreviousEnabled());
  }

  bool gotoPreviousPane() override { return false; }
  std::string title() const override { return {}; }
  QWidget* contentView() override { return view_.get(); }

 private:
  // Must stay declared before adder_, which keeps a reference to it: members are destroyed in
  // reverse order.
  dockpane::Dock dock_;
  std::optional<dockpane::DockAdder> adder_;
  std::unique_ptr<QWidget> view_;
  QLabel* message_ = nullptr;
  QCheckBox* check_ = nullptr;
};

}  // namespace

OLVEX_EXPORT installer::InstallerPane* InstallerPaneMakeInstance(installer::InstallerSection* section) {
  // The lambda names its return type because it would otherwise return a pointer to the derived
  // class, not the type of the null pointer beside it.
  return platform::ExportGuard(static_cast<installer::InstallerPane*>(nullptr),
                               [section]() -> installer::InstallerPane* { return new DockAdderPanePane(section); });
}
