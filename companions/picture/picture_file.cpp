/*
 * Opens picture files for reading by their first byte and writes them by their extension. A Writer
 * sends rows through an encoder into a draft, and Finish closes the stream and commits the draft
 * under the final name. Until that commit an older file stays in place. Inner steps throw only the
 * cause, and the outer layer adds the file's name to it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "companions/picture/formats.h"
#include "platform/core/api/draft.h"

namespace picture {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
using StartEncoder = std::unique_ptr<Encoder> (*)(const Format&, std::FILE*);

// The default argument is evaluated at the call, so it must be called before anything else can
// change errno.
Error SystemError(int cause = errno) {
  if (cause == ENOSPC || cause == EDQUOT) return Error("the disk is full");
  return Error(std::generic_category().message(cause));
}

Error SystemError(platform::OSErr error) {
  switch (error) {
    case platform::kDiskFull: return Error("the disk is full");
    case platform::kBadName: return Error("its name is too long");
    case platform::kPermissionDenied: return Error("its folder may not be written");
    case platform::kFileNotFound:
    case platform::kFolderNotFound: return Error("its folder does not exist");
    case platform::kVolumeLocked: return Error("the disk is read-only");
    case platform::kNotAFile: return Error("something that is not a file stands in its place");
    case platform::kIoError: return Error("the disk reported an error");
    case platform::kDraftDeleted: return Error("its unfinished copy beside it was deleted meanwhile");
    case platform::kTooManyFilesOpen: return Error("too many files are open");
    default: return Error("the file system refused it");
  }
}

}  // namespace

Error CannotWrite(const fs::path& file, std::int16_t error) {
  return Error("cannot write " + file.string() + ": " + SystemError(error).what());
}

Error CannotWriteErrno(const fs::path& file, int cause) {
  return Error("cannot write " + file.string() + ": " + SystemError(cause).what());
}

namespace {

StartEncoder EncoderFor(const fs::path& file) {
  std::string extension = file.extension();
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
  // beyond ASCII would give where char is signed.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".png") return StartPng;
  if (extension == ".tif" || extension == ".tiff") return StartTiff;
  if (extension == ".pnm" || extension == ".ppm" || extension == ".pgm" || extension == ".pbm") return StartPnm;
  // Null tells both CanSave and the Writer that the extension has no encoder.
  return nullptr;
}

}  // namespace

// The handler belongs to the whole function, so every Error from the readers gets the file's name
// in front.
Picture Load(const fs::path& file) try {
  const File in(std::fopen(file.c_str(), "rbe"));
  if (!in) throw SystemError();
  // The byte is put back because both readers expect the file from its start. In an empty file
  // both calls give EOF, which matches neither format.
  const int first = std::ungetc(std::fgetc(in.get()), in.get());
  // A PNG signature begins with the byte 0x89.
  if (first == 0x89) return ReadPng(in.get());
  if (first == 'P') return ReadPnm(in.get());
  throw Error("it is neither a PNG nor a PNM file");
} catch (const Error& error) {
  throw Error("cannot read " + file.string() + ": " + error.what());
}

bool CanSave(const fs::path& file) { return EncoderFor(file) != nullptr; }

struct Writer::State {
  // The encoder works on the stream that out owns, so it has to go before out closes it.
  ~State() { encoder.reset(); }

  // Runs a step, and names the file in its error. A write that the disk had no room for, or that the process's
  // limit on a file's size stopped, says so, whichever library made it.
  void Try(const auto& step) const {
    // Cleared first, so that an old "disk full" from elsewhere is not blamed on this step.
    errno = 0;
    try {
      step();
      // Catches failed writes that an encoder does not check itself, such as the fwrite of PNM
      // rows. After Finish has released the stream, out is null and the test is skipped.
      if (out && std::ferror(out.get())) throw SystemError();
    } catch (const Error& error) {
      // These three causes replace the library's own message, which may say only that a write
      // failed.
      const bool told = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
      throw Error("cannot write " + file.string() + ": " + (told ? SystemError().what() : error.what()));
    }
  }

  fs::path file;
  platform::Draft draft;
  File out;
  std::unique_ptr<Encoder> encoder;
  std::vector<std::uint8_t> row;
  std::uint32_t rowsLeft = 0;
};

Writer::Writer(const fs::path& file, const Format& format) : state_(new State{file}) {
  state_->row.resize(format.RowBytes());
  state_->rowsLeft = format.height;
  state_->Try([&] {
    // The extension is checked before the draft begins, so a name that cannot be saved leaves
    // nothing on the disk.
    const StartEncoder start = EncoderFor(file);
    if (!start) throw Error("its name must end in .png, .tif or .pnm");
    platform::Result<platform::Draft> draft = platform::Draft::Begin(file.string());
    if (!draft) throw SystemError(draft.error);
    state_->draft = std::move(*draft);
    // The stream gets a duplicate of the descriptor: closing it leaves the draft's own descriptor
    // open for the commit. If the duplication fails, fdopen gets -1 and returns null, which the
    // next line reports.
    state_->out.reset(fdopen(fcntl(state_->draft.Descriptor(), F_DUPFD_CLOEXEC, 0), "w+b"));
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
    // Encoders may alter the row they are given, as the PNM one does, so they get this buffer and
    // the caller's row stays untouched. Extra bytes of the caller's row are cut off.
    std::ranges::copy(row.first(s.row.size()), s.row.begin());
    s.encoder->WriteRow(s.row);
  });
}

void Writer::Finish(bool (*stopped)()) {
  State& s = *state_;
  s.Try([&] {
    if (s.rowsLeft != 0) throw Error("rows are missing");
    s.encoder->Finish();
    // The encoder ends before the flush, so nothing it does can reach the stream after the check
    // for errors.
    s.encoder.reset();
    if (std::fflush(s.out.get()) != 0 || std::ferror(s.out.get())) throw SystemError();
    // release gives up ownership before closing; otherwise a failed fclose would be followed by a
    // second one from the destructor. Closing can itself report a write error, so it must come
    // before the commit.
    if (std::fclose(s.out.release()) != 0) throw SystemError();
    // The flush of a large picture takes the longest; a stop that comes meanwhile still finds the older file there.
    const platform::OSErr error = s.draft.Commit(stopped);
    if (error == platform::kUserCanceled) throw Error("the save was stopped");
    if (error) throw SystemError(error);
  });
}

void Save(const Picture& picture, const fs::path& file, double dpi) {
  Writer writer(file, {picture.Width(), picture.Height(), picture.Channels(), picture.Depth(), dpi, dpi});
  // If a row fails, the exception destroys the writer without a commit.
  for (std::uint32_t y = 0; y < picture.Height(); ++y) writer.WriteRow(picture.Row(y));
  writer.Finish();
}

}  // namespace picture
