// The scan user interface: one window that drives the scanner through TwainUiBridge's IIF alone. ScanStation enters
// through UIEntryFromExe and lets the window scan into a file; a data source enters through UIConnectUI, and the
// window then prepares the scan that the host transfers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "companions/ui/output_file.h"
#include "companions/ui/page_job.h"
#include "companions/ui/scan_window.h"
#include "companions/ui/tone_host.h"
#include "imaging/api/pixels.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/handle.h"
#include "platform/ui/api/desktop.h"
#include "scan/driver/api/records.h"
#include "scan/shared/api/bundle_location.h"
#include "scan/source/api/scan_ui.h"
#include "scan/uibridge/api/ui_bridge.h"

namespace scanui {
namespace {

using enum CapOp;

constexpr double kPreviewDpi = 50;
// How the source chooses the scan's tone tables (the second LUT), and whether the scanner lays its display curve
// under them (the first).
constexpr std::uint32_t kTablesIdentity = 1, kTablesFromHost = 2, kTablesAlone = 0;
// Whether the source takes a scan for a preview. A preview from a feeder takes one sheet and sends it out, where a
// scan goes on to the next sheet until the feeder is empty.
constexpr std::uint32_t kFinalScan = 0, kPreviewScan = 1;
constexpr double kResolutions[] = {50, 75, 100, 150, 200, 300, 400, 600, 800, 1200};

std::string ProductName(const TW_IDENTITY* identity) {
  if (!identity) return {};
  const unsigned char* name = identity->ProductName;
  return {reinterpret_cast<const char*>(name + 1), std::min<std::size_t>(name[0], sizeof identity->ProductName - 1)};
}

std::string SourceLabel(std::uint32_t code) {
  switch (CodeClass(code)) {
    case kDocFlatbed: return "Flatbed";
    case kDocFeeder:
      return code == kDocFeederOnePassDuplex || code == kDocFeederTwoPassDuplex ? "Document feeder, both sides"
                                                                                : "Document feeder";
    case kDocFilmUnit:
    case kDocFilmLoader: {
      const char* unit = CodeClass(code) == kDocFilmUnit ? "Film" : "Film loader";
      switch (CodeDetail(code)) {
        case kDocPositiveFilm: return std::string(unit) + ", positive";
        case kDocNegativeFilm: return std::string(unit) + ", colour negative";
        case kDocMonoNegativeFilm: return std::string(unit) + ", black-and-white negative";
        default: return unit;
      }
    }
    case kDocPhotoFeeder: return "Photo feeder";
    default: return "Source " + std::to_string(code);
  }
}

// What the preview says before the first one: the glass is only the flatbed's.
std::string SourceHint(std::uint32_t code) {
  switch (CodeClass(code)) {
    case kDocFeeder:
    case kDocPhotoFeeder: return "Press Preview to see the first page in the feeder";
    case kDocFilmUnit: return "Press Preview to see what lies in the film holder";
    case kDocFilmLoader: return "Press Preview to see the film in the loader";
    default: return "Press Preview to see what lies on the glass";
  }
}

// The types that can be set: black and white with 1 bit only, gray and colour with 8 or 16.
std::optional<std::string> TypeLabel(std::uint32_t code) {
  const std::uint16_t bits = CodeDetail(code);
  switch (CodeClass(code)) {
    case kImageBW: return bits == 1 ? std::optional<std::string>("Black & white") : std::nullopt;
    case kImageGray:
      return bits == 8 || bits == 16 ? std::optional("Gray, " + std::to_string(bits) + " bits") : std::nullopt;
    case kImageColor:
      return bits == 8 || bits == 16 ? std::optional("Colour, " + std::to_string(bits * 3) + " bits") : std::nullopt;
    default: return std::nullopt;
  }
}

// What a person can make of the interface's last error.
std::string Explain(IFError error, const char* doing) {
  std::string text = std::string("The ") + doing + " did not succeed: ";
  switch (error) {
    // The user's own Cancel is told apart before this: here the scanner or its source broke the scan off.
    case kIFCancelled: return std::string("The scanner stopped the ") + doing + " before it was complete.";
    case kIFRefused: return text + "the scanner could not be reached. Check that it is switched on and connected.";
    case kIFNoMemory: return text + "there is not enough memory.";
    case kIFBadValue: return text + "the scanner does not accept these settings.";
    case kIFCheckStatus: return text + "the scanner is busy.";
    default: return text + "the scanner reported a problem (" + std::to_string(error) + ").";
  }
}

// The strips of one image, gathered into a picture, or of every image of a scan, into the pages of a job.
struct Gathering {
  std::optional<picture::Picture> image;
  PageJob* pages = nullptr;
  std::size_t pageRowBytes = 0;
  std::vector<std::uint8_t> row;
  bool vanilla = false;  // The source's pixel flavor: 0 is white.
  bool zeroIsWhite = false;
  bool cancel = false;
  ScanWindow* window = nullptr;
  // The adjustments that the pages of a job carry, and the format of the page being written.
  std::optional<ToneTables> tables;
  int channels = 1;
  int depth = 8;
  // Each image of the scan as it ends (the front and the back of every sheet of a feeder); false stops the scan.
  // Without it the scan keeps its first image only, as a preview does.
  std::function<bool(picture::Picture& image)> taken;
  std::size_t images = 0;  // ended
  bool skipping = false;   // an image after the first, which is not kept
  bool begun = false;      // an image has started to arrive
};
Gathering* g_gathering = nullptr;

// A scan that the host transfers, inside a data source: the window still paints and takes Cancel while it runs.
struct HostScan {
  bool cancel = false;
};
HostScan* g_hostScan = nullptr;

bool TakeStrip(StripCode code, void* a, void* b) {
  Gathering* g = g_gathering;
  if (!g) return false;
  ScanWindow::KeepResponsive();
  if (g->cancel) return false;
  switch (code) {
    case StripCode::kImageStart: {
      g->begun = true;
      const auto& info = *static_cast<const tag_EF_IMAGEINFO*>(a);
      const int channels = info.SamplesPerPixel == 3 ? 3 : 1;
      const int depth = info.BitsPerSample[0];
      if (info.ImageWidth <= 0 || info.ImageLength <= 0 || (depth != 1 && depth != 8 && depth != 16)) return false;
      g->zeroIsWhite = channels == 1 && g->vanilla;
      g->channels = channels;
      g->depth = depth;
      if (g->pages) {
        g->pageRowBytes = static_cast<std::size_t>(imaging::RowBytes(info.ImageWidth, std::int64_t{channels} * depth));
        g->row.resize(g->pageRowBytes);
        return g->pages->BeginPage(static_cast<std::uint32_t>(info.ImageWidth),
                                   static_cast<std::uint32_t>(info.ImageLength), channels, depth, info.XResolution);
      }
      g->skipping = !g->taken && g->images > 0;
      if (g->skipping) return true;
      try {
        g->image.emplace(info.ImageWidth, info.ImageLength, channels, depth);
      } catch (const picture::Error&) {
        return false;
      }
      // The picture's 0 is black; a source that gives gray or black and white with 0 as white is turned round.
      g->zeroIsWhite = channels == 1 && g->vanilla;
      return true;
    }
    case StripCode::kStrip: {
      if ((!g->image && !g->pages) || !a || !b) return false;
      const auto& strip = *static_cast<const tag_EF_IMAGEMEMXFER*>(b);
      const auto* pixels = static_cast<const std::uint8_t*>(a);
      if (g->pages) {
        // Written strip by strip: the page is never held whole.
        if (strip.BytesPerRow < g->pageRowBytes) return false;
        for (std::uint32_t y = 0; y < strip.Rows; ++y) {
          const std::uint8_t* in = pixels + std::size_t{y} * strip.BytesPerRow;
          for (std::size_t i = 0; i < g->pageRowBytes; ++i) g->row[i] = g->zeroIsWhite ? ~in[i] : in[i];
          if (g->tables && g->depth == 8) {
            for (std::size_t i = 0; i < g->pageRowBytes; ++i) {
              g->row[i] = (*g->tables)[g->channels == 3 ? i % 3 : 1][g->row[i]];
            }
          }
          if (!g->pages->WriteRow(strip.YOffset + y, g->row)) return false;
        }
        return true;
      }
      if (g->skipping) return true;
      for (std::uint32_t y = 0; y < strip.Rows; ++y) {
        const std::uint32_t row = strip.YOffset + y;
        if (row >= g->image->Height()) break;
        const auto out = g->image->Row(row);
        const std::size_t bytes = std::min<std::size_t>(out.size(), strip.BytesPerRow);
        const std::uint8_t* in = pixels + std::size_t{y} * strip.BytesPerRow;
        for (std::size_t i = 0; i < bytes; ++i) out[i] = g->zeroIsWhite ? static_cast<std::uint8_t>(~in[i]) : in[i];
      }
      if (g->window)
        g->window->SetProgress(static_cast<int>(100.0 * (strip.YOffset + strip.Rows) / g->image->Height()));
      return true;
    }
    case StripCode::kImageEnd: {
      if (g->pages) return g->pages->EndPage();
      if (g->skipping || !g->image) return true;
      ++g->images;
      if (!g->taken) return true;
      const bool kept = g->taken(*g->image);
      g->image.reset();
      return kept;
    }
    case StripCode::kAbort:
      if (g->pages && !a) g->pages->DropPage();
      return true;
    default: return true;
  }
}

// The scan engine's word between strips, also while it waits for the scanner: a chance to paint and to take Cancel.
bool OnProgress(DialogType, std::int32_t) {
  if (Gathering* g = g_gathering) {
    ScanWindow::KeepResponsive();
    return g->cancel;  // True stops the scan.
  }
  if (HostScan* scan = g_hostScan) {
    ScanWindow::KeepResponsive();
    return scan->cancel;
  }
  return false;
}

class ScanUI final : public IScanUI {
 public:
  bool Open(TW_USERINTERFACE*, RegInfo*, TW_IDENTITY* source, TW_IDENTITY* application, DSENTRYPROC entry,
            NameBlock* names, TransferControl* control) override {
    if (!source || !application) return false;
    inSource_ = entry != nullptr;
    control_ = control;
    if (control_) control_->requestedCount = 1;
    source_ = *source;
    application_ = *application;
    if (names) names_ = *names;

    // The bridge lies beside this bundle, among the data source's plug-ins.
    bridge_ = SiblingBundle(bridge::kBundleName);
    bridge::IFConnectIFProc connect = nullptr;
    if (!bridge_ || !bridge_->Bind("IFConnectIF", connect) || !connect(!inSource_, &iif_) || !iif_) return false;
    // A window that nobody can see would wait for ever: without a display the interface does not open.
    if (!platform::StartWindowSystem() || platform::IsUnattended()) {
      Release();
      return false;
    }
    // A scanner that cannot be reached opens no window: the scan engine has said why, and the host goes back to
    // its choice of scanner, or ends. A window without a scanner would only offer controls that do nothing.
    if (!iif_->StartProc(nullptr, &source_, &application_, entry)) {
      Release();
      return false;
    }
    window_ = std::make_unique<ScanWindow>(ProductName(source),
                                           ScanWindow::Actions{
                                               .preview = [this] { Preview(); },
                                               .scan = [this] { Scan(); },
                                               .cancel = [this] { Cancel(); },
                                               .close = [this] { closeWanted_ = true; },
                                               .sourceChanged = [this] { FillTypes(); },
                                               .savePages = [this] { SavePages(); },
                                               .adjust = [this](std::uint32_t dialog) { tone_.Open(dialog); },
                                           });
    tone_.place = [this](int width) { return window_ ? window_->AdjustmentPlace(width) : std::pair(60, 80); };
    ready_ = true;
    format_ = LaunchFormat(names_);
    // Several pages in one TIFF: they gather until Save pages.
    if (format_ == FileFormat::kMultiTiff) window_->SetType(ScanWindow::FileType::kPagesTiff);
    FillChoices();
    window_->ShowStatus(inSource_ ? "Choose the settings, then press Scan."
                                  : "Choose the settings, then press Scan. "
                                    "The image is saved as a file.");
    window_->Show();
    return true;
  }

  bool Close() override {
    g_hostScan = nullptr;
    pages_.reset();
    // The adjustment dialogs go with the window, while the window system is still there to take them: a host that
    // ends without unloading this bundle would otherwise leave them to the plug-in's own end, after the window
    // system's, which cannot survive it.
    if (!tone_.InPlugIn()) tone_.Stop();
    window_.reset();
    ready_ = false;
    Release();
    closeWanted_ = false;
    pending_ = MSG_NULL;
    afterPlugIn_ = nullptr;
    return true;
  }

  void XferReady(TransferControl*) override {}
  bool EndXfer(std::int32_t, bool broken) override {
    const bool cancelled = g_hostScan && g_hostScan->cancel;
    g_hostScan = nullptr;
    if (window_) {
      window_->SetBusy(false);
      if (cancelled)
        window_->ShowStatus("The scan was cancelled.");
      else
        window_->ShowStatus(broken ? "The scan did not reach the program." : "The scan went to the program.", broken);
    }
    return true;
  }
  void SelfXfer() override {}

  // Every event, and null when there is none, goes to the adjustment dialogs first.
  UIEventResult ProcessEvent(platform::EventRecord* event) override {
    const bool handled = tone_.HandleEvent(event);
    if (afterPlugIn_ && !tone_.InPlugIn()) (this->*std::exchange(afterPlugIn_, nullptr))();
    if (handled) return kUIEventHandled;
    return closeWanted_ ? kUIEventClose : kUIEventIgnored;
  }

  void GetPendingMessage(TW_UINT16* message) override {
    if (!message) return;
    if (closeWanted_ && pending_ == MSG_NULL) pending_ = MSG_CLOSEDSREQ;
    *message = std::exchange(pending_, MSG_NULL);
  }
  // A host that wants the window closed, or is quitting, ends a scan that runs as Cancel does.
  void PostMessage(TW_UINT16 message) override {
    pending_ = message;
    if (message == MSG_CLOSEDSREQ) Cancel();
  }
  void JobDone() override {}
  void SetHidden(bool hidden) override {
    if (!window_) return;
    hidden ? window_->Hide() : window_->Show();
  }
  void Idle() override {}
  void DeviceEvent() override {}
  std::int16_t KeepsOpen() override { return 0; }

 private:
  void Release() {
    if (iif_) {
      iif_->EndProc();
      delete std::exchange(iif_, nullptr);
    }
    bridge_ = {};
  }

  std::vector<std::uint32_t> List(bool (bridge::IIF::*operation)(CapOp, void*), std::uint32_t* current) {
    Handle list = nullptr;
    std::vector<std::uint32_t> items;
    if ((iif_->*operation)(kGet, &list) && list) {
      const auto values = ListItems(list);
      items.assign(values.begin(), values.end());
      const std::uint32_t index = ListHead(list).CurrentIndex;
      if (current && index < items.size()) *current = items[index];
    }
    platform::DisposeHandle(list);
    return items;
  }

  // Only the sources that the scanner has, once each, starting on the first of them. The source's list always begins
  // with the glass, and names some film sources twice. A feeder that can scan both sides is listed by that alone, yet
  // it scans one side as well: both are offered, one side first, so that single-sided originals give no blank backs.
  void FillChoices() {
    std::vector<std::uint32_t> codes;
    const auto add = [&codes](std::uint32_t code) {
      if (std::ranges::find(codes, code) == codes.end()) codes.push_back(code);
    };
    for (const std::uint32_t code : List(&bridge::IIF::CapDocumentSource, nullptr)) {
      if (code == kDocFeederOnePassDuplex || code == kDocFeederTwoPassDuplex) add(kDocFeeder);
      add(code);
    }
    if (codes.size() > 1 && codes.front() == kDocFlatbed && !HasGlass()) codes.erase(codes.begin());
    std::vector<Choice> sources;
    for (const std::uint32_t code : codes) sources.push_back({SourceLabel(code), code, SourceHint(code)});
    if (sources.empty()) sources.push_back({"Flatbed", kDocFlatbed, SourceHint(kDocFlatbed)});
    window_->SetSources(sources, sources.front().value);
    FillTypes();
  }

  // A scanner that is only a feeder still has the glass in the source's list, and refuses it only when a scan is
  // enabled from it: so it is asked, before anything is shown. Enabling moves no paper and lights no lamp.
  bool HasGlass() {
    if (!iif_->CapDocumentSource(kSet, ByValue(kDocFlatbed))) return iif_->GetLastError() != kIFBadValue;
    if (iif_->PrepareScan(nullptr, TakeStrip)) {
      iif_->EndScan();
      return true;
    }
    return iif_->GetLastError() != kIFBadValue;
  }

  // Listing the sources switched the feeder on, and listing the types changes the type: both are set again later.
  void FillTypes() {
    iif_->CapDocumentSource(kSet, ByValue(window_->Source()));
    std::uint32_t current = kImageColor | 8;
    std::vector<Choice> types;
    for (const std::uint32_t code : List(&bridge::IIF::CapImageType, &current)) {
      if (const auto label = TypeLabel(code)) types.push_back({*label, code});
    }
    // Colour and 300 dpi suit most originals, whatever the source was left at.
    if (std::ranges::any_of(types, [](const Choice& type) { return type.value == (kImageColor | 8); })) {
      current = kImageColor | 8;
    }
    window_->SetImageTypes(types, current);

    tag_EF_RANGE range{};
    std::vector<Choice> resolutions;
    std::uint32_t dpi = 300;
    previewDpi_ = kPreviewDpi;
    if (iif_->CapXResolution(kGet, &range)) {
      // A preview at the least resolution that the source takes, when that is more than the usual.
      previewDpi_ = std::max(kPreviewDpi, static_cast<double>(range.MinValue));
      for (const double value : kResolutions) {
        if (value >= range.MinValue && value <= range.MaxValue) {
          resolutions.push_back({std::to_string(static_cast<int>(value)) + " dpi", static_cast<std::uint32_t>(value)});
        }
      }
      if (range.MinValue > 300 || range.MaxValue < 300)
        dpi = static_cast<std::uint32_t>(std::lround(range.CurrentValue));
    }
    if (resolutions.empty()) resolutions.push_back({"300 dpi", 300});
    window_->SetResolutions(resolutions, dpi);
    tag_EF_RECT glass{};
    if (iif_->CapPhysicalArea(kGet, &glass)) glass_ = glass;
  }

  // Sets what the window shows; false, with the reason shown, when the scanner refuses.
  bool Apply(double dpi, std::uint32_t type, Selection selection, bool preview = false) {
    tag_EF_RANGE resolution{.CurrentValue = dpi};
    const double width = glass_.Right - glass_.Left, height = glass_.Bottom - glass_.Top;
    tag_EF_RECT area{glass_.Left + selection.left * width, glass_.Top + selection.top * height,
                     glass_.Left + selection.right * width, glass_.Top + selection.bottom * height};
    bool off = false;
    // Without the progress word the window still answers between strips.
    iif_->CapProgress(kSet, reinterpret_cast<std::uint32_t*>(OnProgress));
    const bool set = iif_->CapDocumentSource(kSet, ByValue(window_->Source())) &&
                     iif_->CapImageType(kSet, ByValue(type)) && iif_->CapXResolution(kSet, &resolution) &&
                     iif_->CapYResolution(kSet, &resolution) && iif_->CapScanArea(kSet, &area, TWUN_INCHES) &&
                     iif_->CapIndicators(kSet, &off) &&
                     iif_->CapExposuremode(kSet, ByValue(preview ? kPreviewScan : kFinalScan));
    if (!set) window_->ShowStatus(Explain(iif_->GetLastError(), "setting up of the scan"), true);
    return set;
  }

  // The scanner puts the adjustment to use itself: the window's tables go to the source as the host's tone response,
  // which the scan takes in place of the source's own tables, with nothing laid under them. True when the source took
  // them all. Gray and black-and-white scans leave the tables to the window, because the tables reach the scanner
  // by colour channel and which of them a scanner takes for one channel is its own affair; so does a source that
  // refuses one of the settings. Either way the scanner is then asked for plain tables, so that nothing is applied
  // twice.
  bool CarryTones(std::uint32_t type, const ToneTables& tables) {
    if (CodeClass(type) == kImageColor) {
      std::array<std::uint8_t, 3 * 256> response{};
      for (std::size_t channel = 0; channel < 3; ++channel) {
        std::ranges::copy(tables[channel], response.begin() + static_cast<std::ptrdiff_t>(256 * channel));
      }
      if (iif_->CapLUT1(kSet, ByValue(kTablesAlone)) && iif_->CapRgbResponse(kSet, response.data()) &&
          iif_->CapLUT2(kSet, ByValue(kTablesFromHost))) {
        return true;
      }
    }
    PlainTones();
    return false;
  }

  // A preview comes back as the page is: the window shows the adjustment on it itself.
  void PlainTones() {
    iif_->CapLUT1(kSet, ByValue(kTablesAlone));
    iif_->CapLUT2(kSet, ByValue(kTablesIdentity));
  }

  // One scan into memory, or into the pages of the job. Nothing when it failed or was cancelled; the window says why.
  // With `taken`, each image goes there as it ends, and the result is an empty picture.
  std::optional<picture::Picture> Acquire(const char* doing, PageJob* pages = nullptr,
                                          std::function<bool(picture::Picture&)> taken = {}) {
    std::uint32_t flavor = TWPF_CHOCOLATE;
    iif_->CapPixelFlavor(kGet, &flavor);
    Gathering gathering{
        .pages = pages, .vanilla = flavor == TWPF_VANILLA, .window = window_.get(), .taken = std::move(taken)};
    // The pages of a job are written as they come, so they take on the way what the scanner did not apply.
    if (pages && !CarryTones(window_->ImageType(), tone_.Tables())) gathering.tables = tone_.Tables();
    g_gathering = &gathering;
    window_->SetBusy(true, std::string("Scanning") + (std::strcmp(doing, "preview") == 0 ? " a preview…" : "…"));
    bool done = iif_->PrepareScan(nullptr, TakeStrip);
    IFError error = iif_->GetLastError();
    if (done) {
      done = iif_->StartScan();
      error = iif_->GetLastError();
      iif_->EndScan();
    }
    g_gathering = nullptr;
    if (pages) pages->DropPage();  // One that was begun and not ended.
    if (window_) window_->SetBusy(false);
    if (!window_) return std::nullopt;
    if (pages && pages->Count() > 0) window_->SetPagesWaiting(pages->Count());
    if (gathering.cancel) {
      window_->ShowStatus(std::string("The ") + doing + " was cancelled.");
      return std::nullopt;
    }
    if (done && (pages || (gathering.taken && gathering.images > 0))) return picture::Picture();
    if (!done && error == kIFCancelled && !gathering.begun) {
      // The scan engine has said why (an empty feeder, a jam, an open cover) before any of the image came.
      window_->ShowStatus(std::strcmp(doing, "preview") == 0 ? "No preview was made." : "Nothing was scanned.", true);
      return std::nullopt;
    }
    if (!done || !gathering.image) {
      window_->ShowStatus(Explain(error != kIFNoError ? error : kIFUnknown, doing), true);
      return std::nullopt;
    }
    return std::move(gathering.image);
  }

  // A scan or preview closes the adjustment dialogs first, keeping what they set: while it runs, only Cancel can be
  // pressed. One pressed while the adjustment plug-in is at work follows once the plug-in has returned; a pipette
  // that waits for its click on the preview is given up for it, as Escape would.
  bool MayScan(void (ScanUI::*pressed)()) {
    if (busy_ || !ready_ || WaitsForPlugIn(pressed)) return false;
    tone_.CloseDialogs();
    return true;
  }

  bool WaitsForPlugIn(void (ScanUI::*pressed)()) {
    if (!tone_.InPlugIn()) return false;
    afterPlugIn_ = pressed;
    if (window_ && window_->IsPicking()) {
      window_->EndPicking();
    } else if (window_) {
      window_->ShowStatus("The adjustment is still at work: this follows once it has finished.");
    }
    return true;
  }

  void Preview() {
    if (!MayScan(&ScanUI::Preview)) return;
    const Busy busy(busy_);
    if (!Apply(previewDpi_, kImageColor | 8, {}, true)) return;
    PlainTones();
    if (auto image = Acquire("preview")) {
      // The window shows the preview as the adjustments make it.
      preview_ = *image;
      tone_.SetPreview(preview_);
      tone_.changed = [this] {
        if (window_) window_->ShowAdjustedPreview(scanui::Apply(preview_, tone_.Tables()));
      };
      tone_.pick = [this] {
        return window_ ? window_->PickPreviewPoint() : std::optional<std::pair<double, double>>();
      };
      window_->SetPreview(scanui::Apply(preview_, tone_.Tables()));
      // The sheet that the feeder took for the preview has come out: the scan begins with the next one.
      const std::uint32_t source = CodeClass(window_->Source());
      window_->ShowStatus(source == kDocFeeder || source == kDocPhotoFeeder
                              ? "Drag across the preview to choose the area to scan. The previewed sheet has left the "
                                "feeder: put it back to scan it."
                              : "Drag across the preview to choose the area to scan.");
    }
  }

  void Scan() {
    if (!MayScan(&ScanUI::Scan)) return;
    const Busy busy(busy_);
    if (!Apply(window_->Resolution(), window_->ImageType(), window_->Area())) return;
    if (inSource_) {
      // The host transfers the image: it is told once that one is ready. It carries the adjustment where the scanner
      // can apply it.
      CarryTones(window_->ImageType(), tone_.Tables());
      if (!iif_->PrepareScan(nullptr, TakeStrip)) {
        window_->ShowStatus(Explain(iif_->GetLastError(), "scan"), true);
        return;
      }
      window_->SetBusy(true, "Scanning…");
      hostScan_ = {};
      g_hostScan = &hostScan_;
      pending_ = MSG_XFERREADY;
      return;
    }
    if (window_->Type() == ScanWindow::FileType::kEachScan && format_ == FileFormat::kPdf) {
      // PageMerger writes PDF: each scan becomes a file of its own pages.
      PageJob pages;
      pages.SetFromFeeder((window_->Source() & 0xFFFF0000) == kDocFeeder);
      if (!Acquire("scan", &pages)) return;
      const PageJob::Outcome outcome = pages.Save(true, false, names_, destination_);
      if (window_) window_->ShowStatus(outcome.text, outcome.result != 0);
      return;
    }
    if (window_->Type() != ScanWindow::FileType::kEachScan) {
      // Every sheet of the feeder, or the one on the glass, joins the pages that wait.
      if (!pages_) pages_ = std::make_unique<PageJob>();
      const std::uint32_t source = window_->Source();
      pages_->SetFromFeeder((source & 0xFFFF0000) == kDocFeeder);
      if (!Acquire("scan", pages_.get())) return;
      const std::size_t count = pages_->Count();
      window_->ShowStatus(std::to_string(count) + (count == 1 ? " page waits" : " pages wait") +
                          ". Scan more, or press Save pages.");
      return;
    }
    // Every image is a file, written as it ends: the front and the back of each of a feeder's sheets.
    const bool carried = CarryTones(window_->ImageType(), tone_.Tables());
    const ToneTables tables = tone_.Tables();
    const double dpi = window_->Resolution();
    std::vector<std::string> written;
    std::string failure;
    const auto save = [&](picture::Picture& image) {
      const Saved saved =
          SaveScan(carried ? image : scanui::Apply(image, tables), dpi, names_, destination_, WriteOther);
      if (!saved.error.empty())
        failure = saved.error;
      else
        written.push_back(saved.path);
      return saved.error.empty();
    };
    const bool scanned = Acquire("scan", nullptr, save).has_value();
    if (!window_) return;
    if (!failure.empty()) {
      window_->ShowStatus(failure, true);
      return;
    }
    if (!scanned) return;
    // The file carries the adjustments that the window showed on the preview; a test may ask which they were.
    if (const char* log = std::getenv("OLVEX_TONE_LOG"); log && *log) {
      std::ofstream(log, std::ios::app) << tone_.Describe() << '\n';
    }
    window_->ShowStatus(written.size() == 1
                            ? "Saved as " + written.front()
                            : "Saved " + std::to_string(written.size()) + " files, the last as " + written.back());
  }

  void Cancel() {
    if (g_gathering) g_gathering->cancel = true;
    if (g_hostScan) g_hostScan->cancel = true;
  }

  static void WriteOther(const picture::Picture& image, const std::filesystem::path& file, FileFormat format,
                         double dpi) {
    ScanWindow::WriteImage(image, file.string(), format == FileFormat::kJpeg ? "JPEG" : "BMP", dpi);
  }

  void SavePages() {
    if (busy_ || !pages_ || pages_->Count() == 0 || WaitsForPlugIn(&ScanUI::SavePages)) return;
    const Busy busy(busy_);
    const bool pdf = window_->Type() == ScanWindow::FileType::kPagesPdf;
    window_->SetBusy(true, "Saving the pages…");
    const PageJob::Outcome outcome = pages_->Save(pdf, window_->ArrangeFirst(), names_, destination_);
    if (!window_) return;
    window_->SetBusy(false);
    // What was written is said; the work folder goes with the job, saved or not.
    pages_.reset();
    window_->SetPagesWaiting(0);
    window_->ShowStatus(outcome.text, outcome.result != 0 && outcome.result != 214);
  }

  struct Busy {
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    bool& flag_;
  };

  bool inSource_ = false;
  bool closeWanted_ = false;
  bool busy_ = false;
  bool ready_ = false;  // The source is open.
  TW_UINT16 pending_ = MSG_NULL;
  // Scan or Preview, pressed while the adjustment plug-in was at work.
  void (ScanUI::*afterPlugIn_)() = nullptr;
  TransferControl* control_ = nullptr;
  TW_IDENTITY source_{}, application_{};
  NameBlock names_{};
  platform::BundlePtr bridge_;
  bridge::IIF* iif_ = nullptr;
  tag_EF_RECT glass_{0, 0, 8.5, 11.69};
  double previewDpi_ = kPreviewDpi;
  FileFormat format_ = FileFormat::kPng;
  HostScan hostScan_;
  Destination destination_;
  std::unique_ptr<PageJob> pages_;
  ToneHost tone_;
  picture::Picture preview_;
  std::unique_ptr<ScanWindow> window_;
};

ScanUI* g_ui = nullptr;

bool Make(IScanUI** out) {
  if (!out) return false;
  if (!g_ui) g_ui = new (std::nothrow) ScanUI;
  *out = g_ui;
  return g_ui != nullptr;
}

platform::OSErr Initialise() { return 0; }
void Terminate() {
  if (g_ui) g_ui->Close();
  delete std::exchange(g_ui, nullptr);
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(Initialise, Terminate);

OLVEX_EXPORT bool UIConnectUI(IScanUI** ui) {
  return platform::ExportGuard(false, [&]() -> bool { return Make(ui); });
}
OLVEX_EXPORT bool UIEntryFromExe(std::int32_t, IScanUI** ui) {
  return platform::ExportGuard(false, [&]() -> bool { return Make(ui); });
}

}  // namespace scanui
