#include <unistd.h>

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
using Writer = void (*)(const Picture&, std::FILE*, double);

Error SystemError() { return Error(std::generic_category().message(errno)); }

Writer WriterFor(const fs::path& file) {
  std::string extension = file.extension();
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".png") return WritePng;
  if (extension == ".tif" || extension == ".tiff") return WriteTiff;
  if (extension == ".pnm" || extension == ".ppm" || extension == ".pgm" || extension == ".pbm") return WritePnm;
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

bool CanSave(const fs::path& file) { return WriterFor(file) != nullptr; }

void Save(const Picture& picture, const fs::path& file, double dpi) try {
  const Writer write = WriterFor(file);
  if (!write) throw Error("its name must end in .png, .tif or .pnm");

  const std::string draft = file.string() + "." + std::to_string(getpid()) + ".part";
  const File out(std::fopen(draft.c_str(), "w+bxe"));
  if (!out) throw SystemError();
  try {
    write(picture, out.get(), dpi);
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()) || fsync(fileno(out.get())) != 0 ||
        std::rename(draft.c_str(), file.c_str()) != 0) {
      throw SystemError();
    }
  } catch (...) {
    std::remove(draft.c_str());
    throw;
  }
} catch (const Error& error) {
  throw Error("cannot write " + file.string() + ": " + error.what());
}

}  // namespace picture
