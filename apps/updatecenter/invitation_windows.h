// The windows of the two invitation sheets over the updater's main window.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace updatecenter {

class InvitationWindows {
 public:
  // `researchEnded` and `registrationEnded` hear each sheet's return code once it has closed.
  InvitationWindows(QWidget* parent, std::function<void(int)> researchEnded,
                    std::function<void(int)> registrationEnded);
  ~InvitationWindows();
  void ShowResearchSheet();
  void ShowRegistrationSheet();

 private:
  struct Windows;
  std::unique_ptr<Windows> windows_;
};

}  // namespace updatecenter
