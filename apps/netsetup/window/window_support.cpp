#include "apps/netsetup/window/window_support.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "apps/netsetup/app/nif_list.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace netsetup {

platform::PropertyList SelectedEntry(OVEasyNIFList& list) {
  if (!list.LockContents()) return {};
  platform::PropertyList entry;
  const std::int32_t index = list.SelectionIndex();
  if (index >= 0 && static_cast<std::size_t>(index) < list.Contents().size()) entry = list.Contents()[index];
  list.UnlockContents();
  return entry;
}

void MergeEntries(platform::PropertyList& into, const platform::PropertyList& from) {
  if (const auto* entries = from.As<platform::PropertyList::Dictionary>())
    for (const auto& [key, value] : *entries) into.Set(key, value);
}

void RemoveKeysOf(platform::PropertyList& from, const platform::PropertyList& keys) {
  const auto* gone = keys.As<platform::PropertyList::Dictionary>();
  const auto* entries = from.As<platform::PropertyList::Dictionary>();
  if (gone == nullptr || entries == nullptr) return;
  platform::PropertyList::Dictionary kept;
  for (const auto& entry : *entries)
    if (std::none_of(gone->begin(), gone->end(), [&](const auto& g) { return g.first == entry.first; }))
      kept.push_back(entry);
  from = platform::PropertyList(std::move(kept));
}

std::optional<std::int64_t> IntegerEntry(const platform::PropertyList& info, const char* key) {
  if (const std::int64_t* value = info.Find<std::int64_t>(key)) return *value;
  if (const bool* flag = info.Find<bool>(key)) return *flag ? 1 : 0;
  return std::nullopt;
}

std::int64_t ResultOf(const platform::PropertyList& info, std::int64_t missing) {
  return IntegerEntry(info, "Result").value_or(missing);
}

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

int ButtonState(const COVEFW& core, ButtonEvent event) {
  using CanGo = bool (COVEFW::*)() const;
  using HasEvent = int (CEFWAppSequenceManager::*)();
  static constexpr CanGo kCanGo[] = {&COVEFW::CanGoNext, &COVEFW::CanGoBack, &COVEFW::CanGoChange, &COVEFW::CanGoCancel,
                                     &COVEFW::CanGoSkip};
  static constexpr HasEvent kHasEvent[] = {&CEFWAppSequenceManager::CanGoNext, &CEFWAppSequenceManager::CanGoBack,
                                           &CEFWAppSequenceManager::CanGoChange, &CEFWAppSequenceManager::CanGoCancel,
                                           &CEFWAppSequenceManager::CanGoSkip};
  const auto at = static_cast<std::size_t>(event);
  if ((core.*kCanGo[at])()) return kButtonEnabled;
  CEFWAppSequenceManager* sequence = core.GetAppSequenceManager();
  if (sequence == nullptr) return kButtonDisabled;
  try {
    return (sequence->*kHasEvent[at])() == kButtonHidden ? kButtonHidden : kButtonDisabled;
  } catch (...) {
    return kButtonHidden;
  }
}

void ApplyButtonState(QPushButton* button, int state) {
  button->setVisible(state != kButtonHidden);
  button->setEnabled(state == kButtonEnabled);
}

}  // namespace netsetup
