// olvex-ovcm OUTPUT FILELIST FILE...: packs the definitions' source form into a package. FILELIST names the files,
// which lie beside it; every one that it names must be among the FILEs, so that a build knows what the package is
// made of. The package is written beside OUTPUT and renamed onto it once whole.
// olvex-ovcm --encipher OUTPUT FILE: writes one file in the program's enciphered data-file format, as the data files
// that are read as such ("ovee") are shipped.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CLI/CLI.hpp"
#include "net/base/api/exception.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/engine/api/define_loader.h"

namespace {

namespace fs = std::filesystem;

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical;
}

// The paths that the list's "File" children name, as the loader finds them.
std::vector<fs::path> ListedFiles(const COVLocalizeUtility& paths, const std::string& listName) {
  COVFileStream stream;
  stream.SetFilePath(paths.GetLocalizePath(listName.c_str()));
  COVXmlDocument list;
  list.Load(stream);
  std::vector<fs::path> listed;
  if (COVXmlElement* root = list.GetRootElement()) {
    for (IOVXmlNode* node : *root->GetChildNodes()) {
      COVXmlElement* file = net::AsElement(node);
      if (file && file->GetTagName() == "File") {
        listed.emplace_back(static_cast<const char*>(paths.GetLocalizePath(file->GetAttribute("name"))));
      }
    }
  }
  return listed;
}

// Puts a finished file in the place of the output; 1 when that fails, with the reason told.
int PutInPlace(const fs::path& partial, const fs::path& output) {
  std::error_code error;
  fs::rename(partial, output, error);
  if (!error) return 0;
  std::fprintf(stderr, "olvex-ovcm: cannot write %s: %s\n", output.c_str(), error.message().c_str());
  fs::remove(partial, error);
  return 1;
}

int Pack(const fs::path& output, const fs::path& fileList, const std::vector<fs::path>& inputs) {
  COVLocalizeUtility paths;
  paths.SetAcceptLang("", false);
  paths.SetRootPath(fileList.parent_path().string().c_str());
  paths.SetDefaultFolder("");
  const std::string listName = fileList.filename().string();

  std::set<fs::path> given;
  for (const fs::path& input : inputs) given.insert(Canonical(input));
  for (const fs::path& listed : ListedFiles(paths, listName)) {
    if (!given.contains(Canonical(listed))) {
      std::fprintf(stderr, "olvex-ovcm: %s is in the file list but not among the inputs\n", listed.c_str());
      return 1;
    }
  }

  COVDefineLoader loader;
  loader.LoadFiles(paths, listName.c_str());
  const fs::path partial = output.string() + ".partial";
  std::error_code error;
  try {
    COVFileStream out;
    out.SetFilePath(partial.c_str());
    loader.Save(out);
  } catch (...) {
    fs::remove(partial, error);
    throw;
  }
  return PutInPlace(partial, output);
}

int Encipher(const fs::path& output, const fs::path& input) {
  COVFileStream in;
  in.SetFilePath(input.c_str());
  in.Open(OPEN_MODE_READ);
  const fs::path partial = output.string() + ".partial";
  {
    COVEasyEncryptionFileStream out;
    out.SetFilePath(partial.c_str());
    out.Open(OPEN_MODE_WRITE);
    std::uint8_t block[4096];
    for (std::int32_t got; (got = in.Read(block, sizeof block)) > 0;) out.Write(block, got);
    out.Close();
  }
  in.Close();
  return PutInPlace(partial, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--encipher") {
    try {
      return Encipher(argv[2], argv[3]);
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      std::fprintf(stderr, "olvex-ovcm: %s\n", static_cast<const char*>(error->ToTraceString()));
      return 1;
    }
  }
  CLI::App app("Packs the module engine's definitions into one package.");
  std::string output;
  std::string fileList;
  std::vector<std::string> files;
  app.add_option("OUTPUT", output, "The package to write")->required();
  app.add_option("FILELIST", fileList, "The file list, beside the files it names")->required();
  app.add_option("FILE", files, "Every file that the list names");
  CLI11_PARSE(app, argc, argv);
  try {
    return Pack(output, fileList, std::vector<fs::path>(files.begin(), files.end()));
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    std::fprintf(stderr, "olvex-ovcm: %s (%s, line %d)\n", static_cast<const char*>(error->ToTraceString()),
                 static_cast<const char*>(error->GetFileName()), error->GetLine());
    return 1;
  }
}
