// The navigator's SetupServiceKit page: the container that the framework's service views fill, and Back and Next
// or Finish as the views steer them, which the window puts into its row of buttons. The framework comes from the
// installation's frameworks folder.
#pragma once

#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "companions/installer/setup/servicekit_front.h"
#include "install/servicekit/api/setup_service_kit.h"
#include "platform/core/api/bundle.h"

class QPushButton;

namespace setup {

class ServiceKitPage : public QWidget {
 public:
  // `finished` is called once the chain has ended.
  ServiceKitPage(ServiceKitOptions options, std::function<void()> finished);
  ~ServiceKitPage() override;

  // Loads the framework, makes the controller and shows the first view; false (with a line on stderr) otherwise.
  // `window` is the navigator's window that the progress sheets hang from.
  bool Start(QWidget* window);
  // Back, and Next or Finish, for the window's row of buttons.
  QWidget* Buttons() const { return buttonBar_; }

 private:
  QPushButton* Find(std::string_view type) const;
  struct Button {
    const char* type;
    QPushButton* button;
  };
  ServiceKitOptions options_;
  std::function<void()> finished_;
  QWidget* container_;
  QWidget* buttonBar_ = nullptr;
  std::vector<Button> buttons_;
  platform::BundlePtr bundle_;
  GdsFrameworkControllerDestroy* destroy_ = nullptr;
  servicekit::GdsFrameworkController* controller_ = nullptr;
  ServiceKitPackageStep packageStep_;
  platform::Observation steer_;
  platform::Observation chainEnded_;
};

}  // namespace setup
