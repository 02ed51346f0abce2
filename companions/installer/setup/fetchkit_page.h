// The setup navigator's FetchKit page: the applications that the server has for the printer, Install with its
// progress, and whether to open the application afterwards.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "companions/installer/setup/fetchkit_front.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace setup {

class FetchKitPage : public QWidget, public FetchKitView {
 public:
  FetchKitPage(FetchKitOptions options, std::function<std::string(const char*)> texts, std::string frameworkPath = {});
  ~FetchKitPage() override;

  // Asks FetchKit for the list.
  void Start();

  void ShowChecking() override;
  void ShowApplications(const std::vector<std::string>& names) override;
  void ShowCheckFailed(long code) override;
  void ShowProgress(int kind, int percent) override;
  void ShowActionEnded(const std::string& application, std::optional<long> error) override;

 private:
  void Install();
  void UpdateButtons();
  std::function<std::string(const char*)> text_;
  QLabel* status_;
  QListWidget* list_;
  QCheckBox* open_;
  QPushButton* install_;
  QProgressBar* progress_;
  std::unique_ptr<FetchKitFront> front_;
};

}  // namespace setup
