/*
 * Wraps dialog items as objects that reach their control through GetControlRef on each call.
 * Without a control, setters do nothing or report failure, and getters give empty or zero results.
 * The edit box routes keys from the control back to a virtual method, and the picture controls
 * share one loader that reads from the plug-in's resource file.
 */
#include "imaging/tone/widgets/basic_controls.h"

#include <optional>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/port.h"

namespace tone {
namespace {

platform::ResFileRef PlugInFile() {
  return g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle() : g_hResFile;
}

// A picture of the plug-in's own resources, whatever file the host has current.
bool ShowPicture(platform::ControlRef control, std::int16_t id, OSType type) {
  if (!control) return false;
  const platform::ResFileGuard plugInResources(PlugInFile());
  const std::optional<platform::Picture> picture = platform::Picture::Load(id, type);
  if (!picture) return false;
  return control->SetPicture(&*picture) == platform::kNoErr;
}

}  // namespace

bool CEditBox::RelationControlByID(CDialog* dialog, std::int16_t item) {
  // Binding comes first, because the filter is put on the control that GetControlRef then returns.
  if (!CControl::RelationControlByID(dialog, item)) return false;
  GetControlRef()->SetKeyFilter(
      [](platform::ControlRef box, std::uint8_t keyCode, std::uint8_t character, std::uint16_t modifiers) {
        // The object is looked up from the control at each key instead of being captured. If none
        // is found, or it is not an edit box, the key is let in.
        auto* object = dynamic_cast<CEditBox*>(GetCControlFromControlRef(box));
        return !object || object->OnKeyFilter(keyCode, character, modifiers) != 0;
      });
  return true;
}

void CEditBox::ClearingUp() {
  // The filter comes off only while the control still names this object as owner, so one that
  // another object has since taken over keeps its own filter.
  if (platform::ControlRef control = GetControlRef(); control && control->owner == this) control->SetKeyFilter({});
  CControl::ClearingUp();
}

std::string CEditBox::GetText() const {
  platform::ControlRef control = GetControlRef();
  return control ? control->Text().value_or("") : std::string();
}

OSErr CEditBox::SetText(std::string_view text) {
  platform::ControlRef control = GetControlRef();
  return control ? control->SetText(text) : CDialog::kUnknownControl;
}

std::int32_t CEditBox::GetTextLength() const {
  platform::ControlRef control = GetControlRef();
  const std::optional<std::string> text = control ? control->Text() : std::nullopt;
  // Counts bytes, not characters, so a character stored in two bytes adds 2.
  return text ? static_cast<std::int32_t>(text->size()) : 0;
}

OSErr CEditBox::SetEditTextSelection(std::int16_t start, std::int16_t end) {
  platform::ControlRef control = GetControlRef();
  if (!control) return CDialog::kUnknownControl;
  const OSErr result = control->SetSelection({start, end});
  if (result == platform::kNoErr) Draw1Control();
  return result;
}

void CEditBox::GetEditTextSelection(std::int16_t* start, std::int16_t* end) const {
  platform::ControlRef control = GetControlRef();
  const std::optional<platform::TextSelection> selection = control ? control->Selection() : std::nullopt;
  // Without a selection, or with either pointer null, neither output is written; callers should
  // preset both.
  if (!selection || !start || !end) return;
  *start = selection->start;
  *end = selection->end;
}

void CSliderCtrl::SetRange(std::int32_t minimum, std::int32_t maximum, int) {
  if (platform::ControlRef control = GetControlRef()) control->SetRange(minimum, maximum);
}

bool CImageButton::SetIconImage(std::int16_t iconId) {
  if (!ShowPicture(GetControlRef(), iconId, 'cicn')) return false;
  Draw1Control();
  return true;
}

bool CImageStatic::SetBitmapImage(std::int16_t pictureId) {
  if (!ShowPicture(GetControlRef(), pictureId, 'PICT')) return false;
  // Recorded only after the picture is shown, so a failed call leaves GetBitmapImage with the
  // earlier id.
  m_nPicture = pictureId;
  Draw1Control();
  return true;
}

void CImageStatic::ClearingUp() {
  m_nPicture = 0;
  CControl::ClearingUp();
}

}  // namespace tone
