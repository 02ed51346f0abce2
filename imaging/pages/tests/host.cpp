/*
 * Builds test pages, runs the merger bundle's entry point on them and reads back what was saved. A
 * Host loads two bundles and makes its folders; AddPages writes the raw files and links their
 * records, and Call passes those records and the work folder to CallWith. ReadTiff and ReadPdf
 * then turn a saved file into plain values, and WorkLeftovers shows what the call left behind.
 * AddPages writes into whatever folder `work` names at that moment, so the folders must be moved
 * before it runs, as FillTheDisk does.
 */
#include "imaging/pages/tests/host.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>

#include "imaging/filters/api/filter_kit.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace pages::test {

// Drops the padding by stepping a full stride but copying the packed part. A 1-bit row of 10
// pixels packs to (10 + 7) / 8 = 2 bytes, so with rowBytes 4 it takes bytes 0-1, then 4-5. `raw`
// must hold stride times height bytes.
std::vector<std::uint8_t> Page::PackedPixels() const {
  std::vector<std::uint8_t> packed;
  const auto stride = static_cast<std::size_t>(rowBytes ? rowBytes : Packed());
  for (std::int32_t row = 0; row < height; ++row) {
    const auto* begin = raw.data() + stride * static_cast<std::size_t>(row);
    packed.insert(packed.end(), begin, begin + Packed());
  }
  return packed;
}

Page MakePage(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, std::int32_t padding,
              std::uint32_t seed) {
  Page page{.width = width, .height = height, .bitsPerPixel = bitsPerPixel};
  page.rowBytes = static_cast<std::int32_t>(page.Packed()) + padding;
  page.raw.resize(static_cast<std::size_t>(page.rowBytes) * static_cast<std::size_t>(height));
  std::minstd_rand random(seed);
  // Padding gets random bytes too, so a writer that copies it into the image gives different
  // pixels. The standard fixes this generator's sequence, so the same seed and sizes give the same
  // page everywhere.
  for (auto& byte : page.raw) byte = static_cast<std::uint8_t>(random() >> 8);
  return page;
}

int OnSmallDisk(std::string_view name, const char* size, const std::function<int(const fs::path& disk)>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const fs::path disk = ::test::Home() / name;
    fs::create_directories(disk);
    // The new namespace may still share mount events with the old one. Making every mount private
    // first keeps the tmpfs from appearing outside the child. A failed tmpfs mount also ends in
    // 77.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      _exit(77);
    }
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice. An exit status keeps 8 bits, so the body's result should
    // lie within 0 to 255.
    _exit(body(disk));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal gives 128 plus its number, as a shell does: signal 9 gives 137. A
  // failed fork or wait gives -1 above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void FillTheDisk(Host& host, const fs::path& disk) {
  host.work = disk / "work";
  host.out = disk / "out";
  fs::create_directories(host.work);
  fs::create_directories(host.out);
  SetPageSpec(host.settings.folder, *platform::FSSpecFromPosixPath(host.out.string()));
  // Each page is 1000 x 3 bytes by 50 rows, 150000 bytes. Both pages and the filler take about 600
  // KB, leaving less room than the two pages' pixels need.
  host.AddPages({MakePage(1000, 50, 24, 0, 1), MakePage(1000, 50, 24, 0, 2)});  // 150 KB each
  std::ofstream(disk / "filler", std::ios::binary) << std::string(300000, 'x');
}

// settingsRecord, fileFormatRecord and imageFilterRecord point into the object itself, so a copied
// Host would still hand over the original's records.
Host::Host() {
  // Each host has folders of its own, so that no case finds what another left, whatever their order in one process.
  static int hosts = 0;
  // The process id separates processes that share a home folder, and the counter separates hosts
  // within one process.
  const fs::path own = ::test::Home() / ("host-" + std::to_string(getpid()) + "-" + std::to_string(++hosts));
  work = own / "work";
  out = own / "out";
  fs::create_directories(work);
  fs::create_directories(out);
  merger = platform::OpenBundle(::test::Component(kBundleName).string());
  filterKit = platform::OpenBundle(::test::Component(imgflt::kBundleName).string());
  fileFormat = {kBundleIdentifier, kFormatsIdentifier, kFormatsBundleName};
  imageFilter = {kBundleIdentifier, imgflt::kBundleIdentifier, imgflt::kBundleName};
  SetPageSpec(settings.folder, *platform::FSSpecFromPosixPath(out.string()));
  SetName("Scan", 1, "tif");
  // A caller has a resource file of its own current, which it must find current again.
  const fs::path resources = ::test::Home() / "host.rsrc";
  if (!fs::exists(resources)) platform::CreateResFile(resources.string(), 'test', 'rsrc');
  hostResFile = platform::OpenResFile(resources.string(), ::test::kFileMostBytes).value;
}

// The bundles' state lasts as long as they are loaded: the next host loads them afresh, as a new scanning program
// would.
Host::~Host() {
  platform::CloseResFile(hostResFile);
  for (const platform::BundlePtr& bundle : {merger, filterKit}) {
    if (bundle) bundle->Unload();
  }
}

void Host::SetName(std::string_view prefix, std::int32_t number, std::string_view extension, bool overwrite) {
  platform::CopyToPascal(prefix, settings.prefix, 255);
  platform::CopyToPascal(extension, settings.extension, 7);
  settings.number = number;
  settings.overwrite = overwrite;
}

std::vector<tagMFImageInfo>& Host::AddPages(const std::vector<Page>& pages) {
  // Replaces the earlier list, so pointers into the old records must not be used after a second
  // call.
  records_.assign(pages.size(), tagMFImageInfo{});
  rawNames_.clear();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& page = pages[i];
    const std::string name = "page" + std::to_string(i + 1) + ".raw";
    std::ofstream(work / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(page.raw.data()), static_cast<std::streamsize>(page.raw.size()));
    rawNames_.push_back(name);
    tagMFImageInfo& record = records_[i];
    record.hResolution = record.vResolution = page.resolution;
    record.width = page.width;
    record.height = page.height;
    record.bitsPerPixel = page.bitsPerPixel;
    const bool colour = page.bitsPerPixel >= 24;
    // 1 bit gives mode 1, 24 bits or more mode 3, and anything between mode 2. Colour splits the
    // bits over three samples, so 24 becomes 8 each and 48 becomes 16 each.
    record.colorMode = page.bitsPerPixel == 1 ? 1 : colour ? 3 : 2;
    record.pixelType = page.bitsPerPixel == 1 ? kPixelBW : colour ? kPixelRGB : kPixelGray;
    const int samples = colour ? 3 : 1;
    for (int s = 0; s < samples; ++s) record.bitsPerSample[s] = static_cast<std::uint16_t>(page.bitsPerPixel / samples);
    record.rowBytes = page.rowBytes;
    SetPageSpec(record.rawFile, *platform::FSSpecFromPosixPath((work / name).string()));
  }
  // Linked once the vector has its final size, since growing it later could move the records and
  // leave `next` dangling. Writing i + 1 < size also copes with an empty list, where size - 1
  // would wrap around.
  for (std::size_t i = 0; i + 1 < records_.size(); ++i) records_[i].next = &records_[i + 1];
  return records_;
}

std::int32_t Host::Call() {
  const FSSpec folder = *platform::FSSpecFromPosixPath((workArgument.empty() ? work : workArgument).string());
  // With no pages the list is null rather than a pointer to an empty array.
  return CallWith(records_.empty() ? nullptr : records_.data(), &folder);
}

// Takes the list and folder as given, so a test can pass null or altered ones; the rest comes from
// the members. The merger bundle must be loaded.
std::int32_t Host::CallWith(const tagMFImageInfo* list, const FSSpec* workFolder) {
  const auto entry = reinterpret_cast<CreateMltPgFileProc>(merger->Symbol(kEntryName));
  const unsigned char name[] = "\x0aTest host";
  const FSSpec reference{};
  return entry(name, &reference, list, fileFormatRecord, format, workFolder, withDialog, settingsRecord, nullptr,
               filter, 0xdeadbeef, imageFilterRecord, 0x12345678, formatInfo ? &*formatInfo : nullptr, allowDuplex);
}

std::vector<std::string> Host::Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified, so sorting makes the result comparable with a fixed list.
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> Host::WorkLeftovers() const {
  std::vector<std::string> left;
  for (const std::string& name : Names(work)) {
    if (std::ranges::find(rawNames_, name) == rawNames_.end()) left.push_back(name);
  }
  return left;
}

// A file that cannot be opened gives an empty list. Opening already reads the first directory,
// hence the do-while: each later pass starts once TIFFReadDirectory has found another page.
std::vector<TiffPage> ReadTiff(const fs::path& file) {
  std::vector<TiffPage> pages;
  TIFF* tiff = TIFFOpen(file.c_str(), "r");
  if (!tiff) return pages;
  do {
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    // These two tags may be absent, in which case the TIFF default of 1 is filled in. A plain get
    // would leave the 0.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yResolution);
    const auto line = static_cast<std::size_t>(TIFFScanlineSize(tiff));
    page.pixels.resize(line * page.height);
    for (std::uint32_t row = 0; row < page.height; ++row) TIFFReadScanline(tiff, page.pixels.data() + line * row, row);
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

std::string Run(const std::string& command, int* status) {
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  // Appends by count, so zero bytes in binary stream data survive. Reading to the end before
  // pclose keeps the command from blocking on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int code = pclose(pipe);
  // This is the raw wait status, not the exit code: 0 means success, but an exit code of 2 arrives
  // as 512 on Linux.
  if (status) *status = code;
  return output;
}

std::vector<PdfPage> ReadPdf(const fs::path& file, bool& check) {
  int status = 0;
  Run("qpdf --check '" + file.string() + "' >/dev/null 2>&1", &status);
  check = status == 0;
  std::vector<PdfPage> pages;
  const std::string listing = Run("qpdf --show-pages --with-images '" + file.string() + "'");
  // "page 1: 5 0 R" yields object 5; "/Im0: 7 0 R, 1000 x 50" yields object 7, width 1000 and
  // height 50.
  static const std::regex pageLine(R"(page \d+: (\d+) 0 R)"), imageLine(R"(/Im0: (\d+) 0 R, (\d+) x (\d+))");
  std::smatch match;
  std::string rest = listing;
  std::vector<int> pageObjects;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pageLine); it != std::sregex_iterator(); ++it) {
    pageObjects.push_back(std::stoi((*it)[1]));
  }
  // These matches hold iterators into `listing`, which must stay alive and unchanged until the
  // loop below is done.
  std::vector<std::smatch> images;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), imageLine); it != std::sregex_iterator(); ++it) {
    images.push_back(*it);
  }
  // Pages and images are paired by position, which relies on one /Im0 per page. The shorter list
  // sets the count.
  for (std::size_t i = 0; i < pageObjects.size() && i < images.size(); ++i) {
    PdfPage page;
    const std::string object = images[i][1];
    page.width = static_cast<std::uint32_t>(std::stoul(images[i][2]));
    page.height = static_cast<std::uint32_t>(std::stoul(images[i][3]));
    page.imageStream =
        Run("qpdf --filtered-stream-data --show-object=" + object + " '" + file.string() + "' 2>/dev/null");
    const std::string dictionary =
        Run("qpdf --show-object=" + std::to_string(pageObjects[i]) + " '" + file.string() + "'");
    static const std::regex rotate(R"(/Rotate (\d+))");
    // A page without its own /Rotate entry keeps 0.
    if (std::regex_search(dictionary, match, rotate)) page.rotate = std::stoi(match[1]);
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace pages::test
