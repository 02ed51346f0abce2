// Writes the seeds of the archive targets into the folder that it is given: signed archives of a small tree, as the
// signing tool makes them, an unsigned one, a zip, and a tar that holds a device, a pipe and a hard link.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/archive/fixed_key.h"
#include "platform/archive/api/archive.h"
#include "platform/signature/api/signature.h"

namespace {

namespace fs = std::filesystem;

void Tree(const fs::path& folder) {
  fs::create_directories(folder / "Contents/Resources");
  std::ofstream(folder / "Contents/Info.plist") << "<plist><dict/></plist>\n";
  std::ofstream(folder / "Contents/Resources/read me.txt") << "hello\n";
  fs::create_symlink("Resources/read me.txt", folder / "Contents/link");
}

// Members that no download should hold, written header by header.
bool Oddities(const fs::path& file) {
  const std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(out.get());
  if (archive_write_open_filename(out.get(), file.c_str()) != ARCHIVE_OK) return false;
  const auto put = [&](const char* name, unsigned type, std::string_view data, const char* hardlink = nullptr) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, 0666);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    if (type == AE_IFCHR) archive_entry_set_rdev(entry, (1 << 8) | 1);
    if (hardlink) archive_entry_set_hardlink(entry, hardlink);
    archive_write_header(out.get(), entry);
    if (!data.empty()) archive_write_data(out.get(), data.data(), data.size());
    archive_entry_free(entry);
  };
  put("plain", AE_IFREG, "plain\n");
  put("mem", AE_IFCHR, "");
  put("pipe", AE_IFIFO, "");
  put("second", AE_IFREG, "", "plain");
  return archive_write_close(out.get()) == ARCHIVE_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path seeds = argv[1];
  const fs::path work = seeds / ".tree";
  fs::remove_all(work);
  Tree(work);
  const auto key = fuzz::FixedKeyPair().secretKey;
  namespace signature = platform::signature;
  namespace archive = platform::archive;
  bool made =
      signature::SignArchive((seeds / "signed.tar").string(), work.string(), key) == platform::kNoErr &&
      signature::SignArchive((seeds / "signed.tgz").string(), work.string(), key) == platform::kNoErr &&
      archive::Create(archive::Kind::kTar, (seeds / "unsigned.tar").string(), work.string()) == platform::kNoErr &&
      archive::Create(archive::Kind::kZip, (seeds / "plain.zip").string(), work.string()) == platform::kNoErr &&
      Oddities(seeds / "oddities.tar");
  fs::remove_all(work);
  if (!made) std::fputs("fuzz_archive_seeds: could not write the seeds\n", stderr);
  return made ? 0 : 1;
}
