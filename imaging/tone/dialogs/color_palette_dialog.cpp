/*
 * Runs the modeless colour palette dialog, where a colour is chosen from a wheel, kept in store
 * cells, or matched to a point picked with a pipette. The shared palette block in the plug-in data
 * holds the state between sessions: opening fills it with defaults if nothing was saved, data
 * exchange copies it to and from the controls, and closing stores it. Most colour changes pass
 * through ChangeColorPalette, which keeps wheel, number fields and block in step and, on request,
 * adjusts the picture at the picked point. Painting merely invalidates the window; the draw
 * procedures do the drawing.
 */
#include "imaging/tone/dialogs/color_palette_dialog.h"

#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"

namespace tone {
namespace {

constexpr std::int16_t kDialogId = 1003;
constexpr std::int16_t kButtonStrings = 5004, kPaletteStrings = 5010, kHelpStrings = 5003;
constexpr std::int16_t kOpenLevels = 4, kOpenToneCurve = 5, kOpenImageControl = 6, kNeverActive = 7;
constexpr std::int16_t kRedField = 10, kGreenField = 12, kBlueField = 14;
constexpr std::int16_t kSetByPipette = 15, kGetByPipette = 16, kWheel = 17, kLoad = 18, kSave = 19, kStore = 20;
// Store cells take consecutive items from here, so cell 0 is item 21 and cell 4 is item 25.
constexpr std::int16_t kFirstStoreCell = 21;
constexpr RGB kGrey = {192, 192, 192};

// Taking the array by reference keeps its length in the type, so an array of another size does not
// compile.
RGB Triple(const std::int32_t (&values)[3]) { return {values[0], values[1], values[2]}; }

}  // namespace

CColorPaletteDialog::CColorPaletteDialog()
    : CDialog(kDialogId, {.ok = kEventOkPalette, .help = kEventHelpPalette, .reset = std::nullopt}) {}

bool CColorPaletteDialog::CreateModelessDialog(tagPOINT position) {
  m_nDialogID = kDialogId;
  // The state is reset only when no window exists, so asking again for an open dialog does not
  // wipe it.
  if (!IsValidWindowPtr()) InitializeVariable();
  return CDialog::CreateModelessDialog(position);
}

void CColorPaletteDialog::CloseDialog() {
  // Stored while the window still exists, before the base class closes it; a further call on a
  // closed dialog stores nothing.
  if (g_lpPlugInData && IsValidWindowPtr()) g_lpPlugInData->SetUIColorPaletteData();
  CDialog::CloseDialog();
}

bool CColorPaletteDialog::OnInitDialog() {
  if (!g_lpPlugInData) return false;
  UIColorPaletteData& block = g_lpPlugInData->PaletteData();
  if (!g_lpPlugInData->GetUIColorPaletteData()) {
    // With no saved palette the current colour and the stored cells all start at the same grey, so
    // the later exchange has defined values to show.
    block = {{192, 192, 192}, 9, {}};
    for (auto& stored : block.lStored) stored[0] = stored[1] = stored[2] = 192;
  }
  platform::ControlRef wheel = Item(kWheel);
  if (!wheel || !m_Palette.Initialize(this, kWheel, wheel->Bounds(), kGrey)) return false;
  std::array<Rect, CColorStore::kCells> cells{};
  for (int cell = 0; cell < CColorStore::kCells; ++cell) {
    platform::ControlRef control = Item(static_cast<std::int16_t>(kFirstStoreCell + cell));
    if (!control) return false;
    cells[cell] = control->Bounds();
  }
  // Selecting a cell at the start gives the Save and Load buttons one to work on before the user
  // has clicked any.
  if (!m_Store.Initialize(this, kStore, cells, kGrey) || !m_Store.SelectColor(0)) return false;
  // The base class comes last, when wheel and store are ready; until then OnPaint refuses to do
  // anything.
  return CDialog::OnInitDialog();
}

bool CColorPaletteDialog::DoControlRelation() {
  m_Indicator.RelationControlByID(this, kRedField, kGreenField, kBlueField);
  platform::Dialog* dialog = Dialog();
  // Both procedures capture this object and draw its state at the time of the call, so they must
  // not outlive it.
  dialog->SetDrawProc(kWheel, [this](platform::DialogRef d, std::int16_t) { m_Palette.Draw(d->GetPort()); });
  dialog->SetDrawProc(kStore, [this](platform::DialogRef d, std::int16_t) { m_Store.Draw(d->GetPort()); });
  return true;
}

bool CColorPaletteDialog::InitializeControl() {
  SetItemActive(kNeverActive, false);
  SetResetButtonStauts(0);
  SetStringsByID();
  InstallHelpTips(kHelpStrings, {kSetByPipette, kGetByPipette, kLoad, kSave});
  return true;
}

bool CColorPaletteDialog::SetStringsByID() {
  platform::Dialog* dialog = Dialog();
  if (!dialog) return false;
  // Picks the plug-in's own resources for the strings, or the global file when there is no
  // controller. It has to stay in scope until the last title is set.
  const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                   : g_hResFile);
  if (const auto title = platform::GetIndString(kPaletteStrings, 1)) dialog->SetTitle(*title);
  SetItemTitle(1, kButtonStrings, 1);
  // The field labels have strings of their own; the shared list's 3 to 5 are Help and other titles.
  SetItemTitle(9, kPaletteStrings, 3);
  SetItemTitle(11, kPaletteStrings, 4);
  SetItemTitle(13, kPaletteStrings, 5);
  SetItemTitle(kResetItem, kPaletteStrings, 2);
  SetItemTitle(3, kButtonStrings, 3);
  return true;
}

bool CColorPaletteDialog::OnPaint() {
  if (!m_Palette.IsInitialized() || !m_Store.IsInitialized() || !Dialog()) return false;
  Dialog()->Invalidate();
  return true;
}

// A nonzero argument copies the controls into the block, zero copies the block into the controls.
// Both end in a repaint.
bool CColorPaletteDialog::DoDataExchange(int save) {
  if (!g_lpPlugInData) return false;
  UIColorPaletteData& block = g_lpPlugInData->PaletteData();
  if (save) {
    const RGB current = m_Indicator.GetCurrentValue();
    std::copy(current.begin(), current.end(), block.lCurrent);
    block.lCount = CColorStore::kCells;
    for (int cell = 0; cell < CColorStore::kCells; ++cell) {
      RGB colour{};
      if (!m_Store.GetColor(cell, &colour)) break;
      std::copy(colour.begin(), colour.end(), block.lStored[cell]);
    }
  } else {
    m_Indicator.SetCurrentValue(Triple(block.lCurrent));
    m_Palette.SetColor(Triple(block.lCurrent));
    // The stored count is limited to the cells that exist, and a smaller one leaves the rest
    // alone: with 5, cells 0 to 4 are set.
    for (int cell = 0; cell < std::min(block.lCount, std::int32_t{CColorStore::kCells}); ++cell) {
      if (!m_Store.SetColor(cell, Triple(block.lStored[cell]))) break;
    }
    // Without a picked point there is nothing to undo, so Reset goes dark.
    if (!g_lpPlugInData->IsPipettePointEnable()) SetResetButtonStauts(0);
  }
  return OnPaint();
}

// Pass 1 for adjust when the user has chosen a new colour for the picked point, and 0 when the
// colour was read from the picture and is just to be shown.
int CColorPaletteDialog::ChangeColorPalette(const RGB& rgb, int adjust) {
  // A control that already shows the colour is left alone; after a click on the wheel, that is the
  // palette.
  if (m_Palette.GetColor() != rgb) m_Palette.SetColor(rgb);
  if (m_Indicator.GetCurrentValue() != rgb) m_Indicator.SetCurrentValue(rgb);
  UpdateData(1);
  if (adjust == 1 && g_lpPlugInData && g_lpPlugInData->IsPipettePointEnable()) {
    // The adjustment works on a copy, so the caller's colour cannot change under it.
    RGB target = rgb;
    g_lpPlugInData->AdjustColorPaletteParameter(target.data());
    SetResetButtonStauts(1);
  }
  return 1;
}

void CColorPaletteDialog::ClearingUp() {
  m_Indicator.ClearingUp();
  m_Palette.ClearingUp();
  m_Store.ClearingUp();
  CDialog::ClearingUp();
}

int CColorPaletteDialog::OnBNClicked(std::int16_t item) {
  const int base = CDialog::OnBNClicked(item);
  // The base class acts first and may have closed the window, so it is checked before the dialog's
  // own buttons are handled. The handlers below rely on the controller test made here.
  if (!IsValidWindowPtr() || !g_lpPlugInControler) return base;
  switch (item) {
    case kOpenLevels: return g_lpPlugInControler->NotifyEventToHost(kEventOpenLevels);
    case kOpenToneCurve: return g_lpPlugInControler->NotifyEventToHost(kEventOpenToneCurve);
    case kOpenImageControl: return g_lpPlugInControler->NotifyEventToHost(kEventOpenImageControl);
    case kSave: return OnSave();
    case kLoad: return OnLoad();
    case kGetByPipette: return OnGetByPipette();
    case kSetByPipette: return OnSetByPipette();
    case kResetItem: return OnResetPalette();
    default: return base;
  }
}

int CColorPaletteDialog::OnWheelClicked() {
  if (!Dialog()) return 1;
  // The message carries a screen position, while the cells are laid out in the window's own
  // coordinates.
  const Point where = Dialog()->GetPort().GlobalToLocal(GetMsg().where);
  const int cell = m_Palette.HitCell(where);
  // A negative cell is a click outside the wheel's cells and changes nothing.
  if (cell < 0) return 1;
  const RGB colour = m_Palette.CellColor(cell);
  m_Palette.SetColor(colour);
  OnPaint();
  return OnColorPaletteChanged(colour);
}

int CColorPaletteDialog::OnStoreClicked() {
  if (!Dialog()) return 1;
  const int cell = m_Store.HitCell(Dialog()->GetPort().GlobalToLocal(GetMsg().where));
  if (cell >= 0) m_Store.SelectColor(cell);
  return 1;
}

int CColorPaletteDialog::OnSave() {
  // Overwrites the selected cell with the colour in the number fields; UpdateData then carries it
  // to the shared block.
  m_Store.SetColor(m_Store.Selected(), m_Indicator.GetCurrentValue());
  m_Store.SelectColor();
  UpdateData(1);
  return 1;
}

int CColorPaletteDialog::OnLoad() {
  RGB colour{};
  // Counts as a choice by the user, so the picked point is adjusted to the loaded colour.
  if (m_Store.GetColor(m_Store.Selected(), &colour)) ChangeColorPalette(colour, 1);
  return 1;
}

int CColorPaletteDialog::OnGetByPipette() {
  std::int32_t picked[3] = {};
  if (!g_lpPlugInControler->DoPipette(picked, kPipettePalette, kPipettePick)) return 1;
  // Scales 16-bit components to 8 bits: 65535 becomes 255 and 32896 becomes 128.
  for (std::int32_t& component : picked) component /= 257;
  g_lpPlugInData->GetUIColorPaletteParameter();
  SetResetButtonStauts(0);
  std::int32_t shown[3] = {};
  // The colour comes from the picture itself, so it is shown without adjusting the picture to it.
  if (g_lpPlugInControler->ConvertPreviewRGB(picked, shown, 0)) ChangeColorPalette(Triple(shown), 0);
  return 1;
}

int CColorPaletteDialog::OnSetByPipette() {
  std::int32_t picked[3] = {};
  // The picked colour is not used afterwards; what counts is the point, which is to take on the
  // dialog's current colour.
  if (!g_lpPlugInControler->DoPipette(picked, kPipettePalette, kPipetteSet)) return 1;
  g_lpPlugInData->GetUIColorPaletteParameter();
  SetResetButtonStauts(1);
  // Must come before the adjustment, which takes its target from the block and not from the
  // controls.
  UpdateData(1);
  g_lpPlugInData->AdjustColorPaletteParameter(g_lpPlugInData->PaletteData().lCurrent);
  return 1;
}

int CColorPaletteDialog::OnResetPalette() {
  SetResetButtonStauts(0);
  // Reset has already gone dark here, even when there is no point to restore.
  if (!g_lpPlugInData->IsPipettePointEnable()) return 0;
  g_lpPlugInData->ResetUIColorPaletteParameter();
  std::int32_t shown[3] = {};
  if (g_lpPlugInControler->ConvertPreviewRGB(g_lpPlugInData->PaletteParameter().lPointRGB, shown, 0)) {
    // Passing 1 would adjust the point again and switch Reset back on, undoing what was just done.
    ChangeColorPalette(Triple(shown), 0);
  }
  return 1;
}

}  // namespace tone
