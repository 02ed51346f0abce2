// The installer front end beneath its window: it runs an exec or all-install section of the package's setup scripts
// (the ones in the current folder) through the install actions, keeps the installer helper running beside it and
// hands the helper the launches that the actions pass over, and tells its view what happens. No Qt here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/actions/api/install_act.h"
#include "install/actions/api/records.h"
#include "install/script/api/file_set.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/notification_center.h"

namespace setup {

// What the window shows. Every message has an empty default.
class SetupView {
 public:
  virtual ~SetupView() = default;
  virtual void ShowItem(const std::string& /*name*/) {}
  virtual void ShowStep(const std::string& /*stepKey*/) {}
  // What the run's start said it is: an install that waits for its programs (5), a program that is not waited for
  // (6), or the install of every listed item (7).
  virtual void ShowStepCode(std::int32_t /*code*/) {}
  virtual void SetShown(bool /*shown*/) {}
  // The run has ended; the program ends with the result type.
  virtual void Finished(std::int32_t /*resultType*/) {}
};

struct SetupOptions {
  enum class Run { kExec, kAll };
  Run run = Run::kExec;
  std::string section;
  // The whole command line, the program first: the install actions read their options ("-SHOWINFO", "-BVEX:")
  // from it.
  std::vector<std::string> arguments;
};

// "--exec SECTION" or "--all SECTION", with any other arguments kept for the actions; nothing for anything else.
std::optional<SetupOptions> ParseSetupArguments(const std::vector<std::string>& arguments);

// The lines of the front end's own section of the setup script that make up its install list, one item each; the
// first nine fields are the list's: name, whether the name is the item's own (0 or 1), capacity in MB, time in
// minutes, program path and command line, then three unused.
inline constexpr char kListSection[] = "SetupList";

// The system version that the actions are told: 10.9.0.
inline constexpr std::int32_t kSystemVersion = 0x1090;

// How long a call handed to the helper may take: a launch through the command line waits for its tool.
inline constexpr platform::Duration kHelperCallTimeout = std::chrono::seconds(300);
// How long a call waits for the helper to register its name after the helper started: the start of a program on a
// busy machine, or under a sanitizer, takes seconds. Only a helper that hangs before it serves sits this out.
inline constexpr platform::Duration kHelperStartTimeout = std::chrono::seconds(60);

class SetupFront {
 public:
  SetupFront(SetupOptions options, SetupView& view);
  ~SetupFront();
  SetupFront(const SetupFront&) = delete;
  SetupFront& operator=(const SetupFront&) = delete;

  // Opens the scripts (a package whose scripts cannot be opened ends the program, as the file set says), starts the
  // helper and the run. The run goes on in the main loop's timers and notifications.
  void Start();
  // The person's Cancel: every install is ended at once, and the run ends as cancelled.
  void Cancel();

  bool IsFinished() const { return finished_; }
  std::int32_t ResultType() const { return resultType_; }
  const std::string& FinishSection() const { return finishSection_; }
  const std::string& HelperConnectionName() const { return helperName_; }

 private:
  void Observe();
  void StartHelper();
  bool HelperRuns();
  void AnswerIsEnabled(const platform::Notification& notification);
  void ForwardToHelper(const platform::Notification& notification);
  void FillInstallList(const platform::Notification& notification);
  void Finish(std::int32_t resultType);

  SetupOptions options_;
  SetupView& view_;
  std::unique_ptr<install::script::CInfWalkList> list_;
  install::actions::ActBasicInfo basic_;
  std::unique_ptr<install::actions::NCInstallAct> act_;
  std::string helperName_;
  platform::ChildProcess helper_;
  std::vector<platform::Observation> observations_;
  bool finished_ = false;
  std::int32_t resultType_ = install::actions::kFinishNormal;
  std::string finishSection_;
};

}  // namespace setup
