// InstallGuideHelper's application delegate: it registers the connection that the installer front end names, serves
// the front end's launches on it, and ends the program when the front end's process ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"
#include "platform/events/api/connection.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/workspace.h"

namespace installguide {

using platform::PropertyList;

class NLApplicationDelegate {
 public:
  // The process's arguments, the program's path first.
  explicit NLApplicationDelegate(std::vector<std::string> arguments);
  ~NLApplicationDelegate();
  NLApplicationDelegate(const NLApplicationDelegate&) = delete;
  NLApplicationDelegate& operator=(const NLApplicationDelegate&) = delete;

  // The start-up. Afterwards ShouldTerminate tells whether the program is to end: at once, without both options, or
  // later, when the front end has ended.
  void applicationWillFinishLaunching();
  bool ShouldTerminate() const { return terminate_; }

  // The served methods; nil where the argument, or what it must hold, is missing.
  std::optional<PropertyList> launchApplicationByType(const PropertyList* methodInfo);
  std::optional<PropertyList> isExistProcessIncNoApp(const PropertyList* methodInfo);
  std::optional<PropertyList> launchApplicationForInvitation(const PropertyList* invitation);

  pid_t ParentProcessId() const { return i_iParentIdIdentifier; }

 private:
  void initValue();
  void registConnection(const std::string& name);
  void appTerminated(const platform::Notification& notification);
  void deleteValue();
  std::optional<PropertyList> Serve(std::string_view method, const PropertyList& argument);

  std::vector<std::string> arguments_;
  std::unique_ptr<platform::ConnectionServer> i_pConnection;
  std::int32_t i_iParentIdIdentifier = 0;
  std::unique_ptr<platform::WorkspaceNotices> workspace_;
  platform::Observation terminated_;
  bool terminate_ = false;
};

// The parent's id from "LPP:"; a text that is no decimal number gives -1, which no process has.
std::int32_t ParentProcessIdFrom(const std::string& text);

}  // namespace installguide
