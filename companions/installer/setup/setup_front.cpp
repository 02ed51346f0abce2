/*
 * Runs one section of a setup script through `NCInstallAct` and turns the notifications it posts
 * into calls on a `SetupView`. `Start` prepares the script list and the system's description,
 * registers the observers, starts the helper program and only then begins the run. During the run,
 * the handlers show steps, supply the install list and carry method calls to the helper over a
 * named connection. The handlers for a run's end and `Cancel` lead to `Finish`, which tells the
 * view once.
 */
#include "companions/installer/setup/setup_front.h"

#include <sys/random.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/core/api/bundle.h"
#include "platform/events/api/connection.h"
#include "platform/events/api/programs.h"

namespace setup {
namespace {

using install::actions::ActBasicInfo;
using install::actions::BoxAreaItemInfo;
using install::actions::InstallInfo;
using install::actions::NCInstallAct;
using install::actions::NCInstallUtil;
using platform::Notification;
using platform::PropertyList;

constexpr char kHelperIdentifier[] = "com.olvex.InstallGuideHelper";

// The user's languages, best first, as the desktop's locale variables give them ("ja_JP.UTF-8" is "ja").
std::vector<std::string> UserLanguages() {
  std::vector<std::string> languages;
  // The first variable that yields a language decides and the later ones are not read.
  // LANGUAGE="de_AT:en" gives "de", "en", whatever LANG says; LANGUAGE="C" yields nothing, so
  // LC_ALL is tried next.
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      // Cuts territory, character set and modifier. It has to come before the test below, so that
      // "C.UTF-8" is seen as "C" and left out.
      entry = entry.substr(0, entry.find_first_of("_.@"));
      if (!entry.empty() && entry != "C" && entry != "POSIX") languages.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (!languages.empty()) break;
  }
  return languages;
}

// Unique for this run: the front end's id and a random part.
std::string NewConnectionName() {
  std::uint64_t random = 0;
  getentropy(&random, sizeof random);
  // The longest name fits: 11 characters of prefix, up to 10 digits of process id, a hyphen and 16
  // hexadecimal digits make 38, and the terminator 39.
  char name[48];
  std::snprintf(name, sizeof name, "OlvexSetup-%d-%016" PRIx64, static_cast<int>(getpid()), random);
  return name;
}

std::string Field(install::script::CInfWalkList& list, const std::string& line, std::size_t field) {
  std::string value;
  list.ParseField(line, field, value, true, false);
  return value;
}

}  // namespace

// Takes exactly one "--exec" or "--all" with a section that is not empty; a second one, or none,
// gives nothing. {"setup", "--all", "Main"} gives `kAll` with "Main". The search starts after the
// program's name and stops before the last argument, which can only be a value.
std::optional<SetupOptions> ParseSetupArguments(const std::vector<std::string>& arguments) {
  SetupOptions options{.arguments = arguments};
  bool found = false;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] != "--exec" && arguments[i] != "--all") continue;
    if (found || arguments[i + 1].empty()) return std::nullopt;
    options.run = arguments[i] == "--exec" ? SetupOptions::Run::kExec : SetupOptions::Run::kAll;
    options.section = arguments[i + 1];
    found = true;
  }
  return found ? std::optional(std::move(options)) : std::nullopt;
}

SetupFront::SetupFront(SetupOptions options, SetupView& view) : options_(std::move(options)), view_(view) {}

SetupFront::~SetupFront() {
  // The sequencer's notifications must find no observer of a front end that has gone.
  observations_.clear();
}

void SetupFront::Start() {
  list_ = std::make_unique<install::script::CInfWalkList>();
  // A plain pointer into `list_`, which keeps the ownership: `list_` must not be replaced while
  // the actions use `basic_`.
  basic_.infwalkList = list_.get();
  basic_.systemInfo.lSystemVersion = basic_.systemInfo.lRealSystemVersion = kSystemVersion;
  basic_.systemInfo.parSystemLangList = UserLanguages();
  // Computed from `systemInfo` itself, so the versions and languages above have to be filled in
  // first.
  basic_.systemInfo.dwSystemFlag = static_cast<std::uint32_t>(list_->GetSystemFlag(basic_.systemInfo));
  basic_.arguments = options_.arguments;
  act_ = std::make_unique<NCInstallAct>();
  act_->setActBasicInfo(&basic_);
  // The observers are tied to `act_` as sender, so it must exist by now, and they must be in place
  // before the run starts or its first notifications are missed. The helper comes before the run
  // too, so that a question whether it is enabled finds it started.
  Observe();
  StartHelper();

  // The section's name is the setup file's own word, which the window does not show: it names an item once the run
  // starts one.
  if (options_.run == SetupOptions::Run::kAll) {
    view_.ShowStepCode(act_->startAllInstallAct(options_.section));
    // An all-install run without items has told its finish already and is not in progress.
    if (!act_->getInstalling() && !finished_) Finish(act_->getLastFinishResultType());
  } else {
    view_.ShowStepCode(act_->startExecAct(options_.section));
  }
}

// Does nothing after the end. If an end is reported while the notice is being delivered, that
// result stands and the `Finish` here is ignored.
void SetupFront::Cancel() {
  if (finished_) return;
  platform::NotificationCenter::Default().Post("NotifiForceFinishAllInstall", this);
  Finish(install::actions::kFinishCanceled);
}

void SetupFront::Observe() {
  // Most handlers listen to this run's act alone. The two helper notifications are taken from any
  // sender, because their sender is the exchange and not the act.
  const void* act = act_.get();
  const auto on = [&](const char* name, const void* sender, std::function<void(const Notification&)> handler) {
    observations_.emplace_back(name, sender, std::move(handler));
  };
  on("NotifiIsEnableInstallGuideHelper", nullptr, [this](const Notification& n) { AnswerIsEnabled(n); });
  on("NotifiCallInstallGuideHelperMethod", nullptr, [this](const Notification& n) { ForwardToHelper(n); });
  on("NotifiGetInstallInfo", act, [this](const Notification& n) { FillInstallList(n); });
  on("NotifiStartAllInstall", act, [this](const Notification&) { view_.ShowStep("StepStartAll"); });
  on("NotifiProceedAllInstall", act, [this](const Notification& n) {
    if (const auto* name = n.userInfo.Find<std::string>("NSStringAppName")) view_.ShowItem(*name);
    view_.ShowStep("StepInstalling");
  });
  on("NotifiStartInstall", act, [this](const Notification&) { view_.ShowStep("StepInstalling"); });
  on("NotifiStartExec", act, [this](const Notification& n) {
    // A notice without the flag counts as true: the window is hidden only on an explicit false.
    const auto* shown = n.userInfo.Find<bool>("NSNumberMainWindowShow");
    view_.SetShown(shown == nullptr || *shown);
    view_.ShowStep("StepRunning");
  });
  on("NotifiVisibleBrevant", act, [this](const Notification&) { view_.ShowStep("StepWindowShown"); });
  on("NotifiFinishAllInstall", act, [this](const Notification& n) {
    // Stored before `Finish`, so that the section is in place when the view hears of the end.
    if (const auto* section = n.userInfo.Find<std::string>("NSStringFinishSection")) finishSection_ = *section;
    Finish(act_->getLastFinishResultType());
  });
  on("NotifiFinishInstall", act, [this](const Notification&) { Finish(act_->getLastFinishResultType()); });
  on("NotifiFinishExec", act, [this](const Notification&) { Finish(act_->getLastFinishResultType()); });
}

// A helper that is missing or does not start does not stop the run: `helper_` stays empty and
// `HelperRuns` answers false. The name given to the child must be the one in `helperName_`, since
// `ForwardToHelper` calls it by that.
void SetupFront::StartHelper() {
  const auto bundlePath = platform::FindApplicationByIdentifier(kHelperIdentifier);
  const platform::BundlePtr bundle =
      bundlePath ? platform::OpenBundle(platform::FileRef(*bundlePath)) : platform::BundlePtr();
  if (!bundle) {
    std::fprintf(stderr, "The installer helper is missing; items are started by the installer itself.\n");
    return;
  }
  helperName_ = NewConnectionName();
  auto started = platform::ChildProcess::Start(
      {bundle->ExecutablePath(), "-LRN:" + helperName_, "-LPP:" + std::to_string(getpid())});
  if (started) helper_ = std::move(*started);
}

// Asked anew each time, so a helper that has ended during the run is no longer reported as
// enabled.
bool SetupFront::HelperRuns() { return helper_ && helper_.Running(); }

// Both hand-over notifications come from a HelperExchange, whose dictionary takes the answer.
void SetupFront::AnswerIsEnabled(const Notification& notification) {
  const auto* exchange = static_cast<const install::actions::HelperExchange*>(notification.sender);
  if (exchange != nullptr && exchange->dictionary != nullptr) {
    exchange->dictionary->Set("NotifiBoolEnableInstallGuideHelper", PropertyList(HelperRuns()));
  }
}

void SetupFront::ForwardToHelper(const Notification& notification) {
  const auto* method = notification.userInfo.Find<std::string>("NotifiStrInstallGuideHelperMethodName");
  const auto* methodInfo = notification.userInfo.Find("NotifiMDicInstallGuideHelperMethodInfo");
  const auto* exchange = static_cast<const install::actions::HelperExchange*>(notification.sender);
  if (method == nullptr || methodInfo == nullptr || exchange == nullptr || exchange->dictionary == nullptr) return;

  // The helper registers its name a moment after it starts.
  auto answer = platform::CallConnection(helperName_, *method, *methodInfo, kHelperCallTimeout);
  // Only "not found" is tried again; another error, the helper's end or the deadline stops the
  // loop. The deadline is looked at between calls, so the last call may run past it, and the
  // thread that delivers the notification waits all the while.
  for (const platform::Deadline deadline(kHelperStartTimeout);
       answer.error == platform::kProcessNotFound && HelperRuns() && !deadline.Passed();) {
    platform::SleepFor(std::chrono::milliseconds(20));
    answer = platform::CallConnection(helperName_, *method, *methodInfo, kHelperCallTimeout);
  }
  // A helper that did not answer leaves no result, which the actions take as NO.
  if (!answer || !answer.value) return;
  const PropertyList& value = *answer.value;
  // The answer may be a boolean or an integer, and is stored as a boolean either way: 0 becomes
  // false, 3 becomes true. A value of another type leaves no result, as a missing answer does.
  bool result = false;
  if (const auto* flag = value.As<bool>()) {
    result = *flag;
  } else if (const auto* number = value.As<std::int64_t>()) {
    result = *number != 0;
  } else {
    return;
  }
  exchange->dictionary->Set("NotifiIdInstallGuideHelperMethodResult", PropertyList(result));
}

// The install list: a line of the front end's own section for each item, of which the actions take the list's six
// values and the item's own fields nine places on.
void SetupFront::FillInstallList(const Notification& notification) {
  // The observer is bound to `act_`, so the sender is that object, which is not const itself; the
  // cast only undoes the notification's const pointer.
  auto* act = static_cast<NCInstallAct*>(const_cast<void*>(notification.sender));
  install::script::CInfWalkInfo* walker = list_ ? list_->GetCurrentEif() : nullptr;
  if (act == nullptr || walker == nullptr) return;
  std::vector<std::string> lines;
  // The walker is the list's current one, so its position is saved here and put back after the
  // loop. The two calls belong together: a return between them would leave the walker inside the
  // list section.
  walker->SaveRestorePosition(true);
  // Widens the name character by character, which holds for ASCII only; the -1 leaves out the
  // terminator.
  const std::u16string section(kListSection, kListSection + sizeof kListSection - 1);
  if (walker->FindFirstLine(section)) {
    do {
      std::string line;
      if (list_->GetLineText(line, walker)) lines.push_back(std::move(line));
    } while (walker->FindNextLine());
  }
  walker->SaveRestorePosition(false);

  // The fields are read after the position is restored, from the copied lines. A section that was
  // not found leaves no lines, and the act's list then stays as it was.
  for (const std::string& line : lines) {
    const BoxAreaItemInfo item{
        .name = Field(*list_, line, 1),
        .flag = install::script::CInfWalkList::hatol(Field(*list_, line, 2)) != 0,
        .capacity = std::strtod(Field(*list_, line, 3).c_str(), nullptr),
        .time = static_cast<std::uint32_t>(install::script::CInfWalkList::hatol(Field(*list_, line, 4))),
        .programPath = Field(*list_, line, 5),
        .commandLine = Field(*list_, line, 6)};
    InstallInfo info;
    NCInstallUtil::getInstallInfo(line, info, &item, nullptr, basic_, NCInstallUtil::kListItem);
    // Added behind what the act already holds, in the order of the section's lines; nothing is
    // cleared first.
    act->installInfoForHost().push_back(std::move(info));
  }
}

// The first result wins and later ones are dropped. `finished_` is set before the view is told, so
// a `Cancel` called from within `Finished` returns at once.
void SetupFront::Finish(std::int32_t resultType) {
  if (finished_) return;
  finished_ = true;
  resultType_ = resultType;
  view_.Finished(resultType);
}

}  // namespace setup
