#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "companions/picture/formats.h"

namespace picture {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using StartEncoder = std::unique_ptr<Encoder> (*)(const Format&, std::FILE*);

Error SystemError() { return Error(std::generic_category().message(errno)); }

// A draft is the file's name, the writer's process id and ".part". One whose writer is gone was left by a kill, and
// the next writer of the name removes it: only a regular file of the user's, never through a link.
void RemoveOrphanedDrafts(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string prefix = file.filename().string() + ".", suffix = ".part";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename();
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    pid_t writer = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), writer);
    if (failed != std::errc{} || end != digits.data() + digits.size() || writer <= 0) continue;
    if (kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid())
      std::remove(entry.path().c_str());
  }
}

StartEncoder EncoderFor(const fs::path& file) {
  std::string extension = file.extension();
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".png") return StartPng;
  if (extension == ".tif" || extension == ".tiff") return StartTiff;
  if (extension == ".pnm" || extension == ".ppm" || extension == ".pgm" || extension == ".pbm") return StartPnm;
  return nullptr;
}

}  // namespace

Picture Load(const fs::path& file) try {
  const File in(std::fopen(file.c_str(), "rbe"));
  if (!in) throw SystemError();
  const int first = std::ungetc(std::fgetc(in.get()), in.get());
  if (first == 0x89) return ReadPng(in.get());
  if (first == 'P') return ReadPnm(in.get());
  throw Error("it is neither a PNG nor a PNM file");
} catch (const Error& error) {
  throw Error("cannot read " + file.string() + ": " + error.what());
}

bool CanSave(const fs::path& file) { return EncoderFor(file) != nullptr; }

struct Writer::State {
  ~State() {
    encoder.reset();
    if (out) std::remove(draft.c_str());
  }

  // Runs a step, and names the file in its error.
  void Try(const auto& step) const {
    try {
      step();
      if (std::ferror(out.get())) throw SystemError();
    } catch (const Error& error) {
      throw Error("cannot write " + file.string() + ": " + error.what());
    }
  }

  fs::path file;
  std::string draft = file.string() + "." + std::to_string(getpid()) + ".part";
  File out;
  std::unique_ptr<Encoder> encoder;
  std::vector<std::uint8_t> row;
  std::uint32_t rowsLeft = 0;
};

Writer::Writer(const fs::path& file, const Format& format) : state_(new State{file}) {
  state_->row.resize(format.RowBytes());
  state_->rowsLeft = format.height;
  state_->Try([&] {
    const StartEncoder start = EncoderFor(file);
    if (!start) throw Error("its name must end in .png, .tif or .pnm");
    RemoveOrphanedDrafts(file);
    state_->out.reset(std::fopen(state_->draft.c_str(), "w+bxe"));
    if (!state_->out) throw SystemError();
    state_->encoder = start(format, state_->out.get());
  });
}

Writer::~Writer() = default;

std::uint32_t Writer::RowsLeft() const { return state_->rowsLeft; }

void Writer::WriteRow(std::span<const std::uint8_t> row) {
  State& s = *state_;
  s.Try([&] {
    if (s.rowsLeft == 0 || row.size() < s.row.size()) throw Error("the rows do not match the picture's size");
    --s.rowsLeft;
    std::ranges::copy(row.first(s.row.size()), s.row.begin());
    s.encoder->WriteRow(s.row);
  });
}

void Writer::Finish() {
  State& s = *state_;
  s.Try([&] {
    if (s.rowsLeft != 0) throw Error("rows are missing");
    s.encoder->Finish();
    s.encoder.reset();
    if (std::fflush(s.out.get()) != 0 || std::ferror(s.out.get()) || fsync(fileno(s.out.get())) != 0 ||
        std::rename(s.draft.c_str(), s.file.c_str()) != 0) {
      throw SystemError();
    }
  });
  s.out.reset();
}

void Save(const Picture& picture, const fs::path& file, double dpi) {
  Writer writer(file, {picture.Width(), picture.Height(), picture.Channels(), picture.Depth(), dpi, dpi});
  for (std::uint32_t y = 0; y < picture.Height(); ++y) writer.WriteRow(picture.Row(y));
  writer.Finish();
}

}  // namespace picture
