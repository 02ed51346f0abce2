/*
 * Shows a curve type as an icon and offers the types in a pop-up menu. Binding loads the menu from
 * the plug-in's resources and installs the action callback; a press then arrives in
 * OnControlAction, which stores a new choice and tells the owner.
 */
#include "imaging/tone/widgets/tone_curve_button.h"

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/menu.h"
#include "platform/ui/api/port.h"

namespace tone {
namespace {

constexpr std::int16_t kFirstButton = 31, kFirstMenu = 5001, kSecondMenu = 5002, kCurveNames = 5008;
constexpr std::int16_t kLastIcon = 262;

platform::ResFileRef PlugInFile() {
  return g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle() : g_hResFile;
}

}  // namespace

bool CToneCurveButton::RelationControlByID(CDialog* dialog, std::int16_t item, std::function<void()> changed) {
  if (!CControl::RelationControlByID(dialog, item)) return false;
  m_Changed = std::move(changed);
  const platform::ResFileGuard plugInResources(PlugInFile());
  platform::Result<platform::MenuLayout> menu =
      platform::GetMenuLayout(item == kFirstButton ? kFirstMenu : kSecondMenu);
  if (!menu) return false;
  m_hMenu = std::move(*menu);
  // The menu comes at the press, while the button is held, and the release chooses from it.
  SubClassControlAction();
  return true;
}

void CToneCurveButton::ClearingUp() {
  UnSubClassControlAction();
  m_hMenu.reset();
  m_Changed = nullptr;
  CControl::ClearingUp();
}

void CToneCurveButton::SetMenuStr() {
  if (!m_hMenu) return;
  const platform::ResFileGuard plugInResources(PlugInFile());
  // Menu items count from 1 and the vector from 0. A name that cannot be read leaves the item's
  // text as it was.
  for (int index = 1; index <= 3 && index <= static_cast<int>(m_hMenu->items.size()); ++index) {
    if (const platform::Result<std::string> text = platform::GetIndString(kCurveNames, index)) {
      m_hMenu->items[index - 1].text = *text;
    }
  }
}

void CToneCurveButton::SetCurrentCurve(unsigned n) {
  if (n > 5) return;
  // Values 3 to 5 stand for the same types as 0 to 2 with other pictures: 4 gives type 1 with icon
  // 258, and 1 gives type 1 with icon 261.
  m_nCurrentCurve = static_cast<std::int32_t>(n >= 3 ? n - 3 : n);
  SetIconImage(static_cast<std::int16_t>(kLastIcon - n));
}

int CToneCurveButton::OnControlAction(std::int16_t) {
  if (!m_hMenu) return 0;
  const platform::ResFileGuard plugInResources(PlugInFile());
  const auto old = static_cast<std::int16_t>(m_nCurrentCurve + 1);
  // Where the mouse is now, not where the press was: the menu opens under the pointer.
  const std::int16_t chosen = platform::PopUpMenuSelect(*m_hMenu, platform::GetMouse(), old, old);
  if (chosen > 0 && chosen != old) {
    // Stored before the callback runs, so that GetCurrentCurve already gives the new type there.
    // The icon is not touched here; SetCurrentCurve sets it.
    m_nCurrentCurve = chosen - 1;
    if (m_Changed) m_Changed();
  }
  return 1;
}

}  // namespace tone
