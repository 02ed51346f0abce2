#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/script_compiler.h"
#include "netsetup/engine/api/define_loader.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

COVLocalizeUtility SourcePaths() {
  COVLocalizeUtility paths;
  paths.SetAcceptLang("", false);
  paths.SetRootPath(OVCM_TEST_DEFINITIONS);
  paths.SetDefaultFolder("");
  return paths;
}

std::vector<std::uint8_t> Saved(COVDefineLoader& loader) {
  COVMemoryStream out;
  loader.Save(out);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out.GetDataLength()));
  out.Open(OPEN_MODE_READ);
  out.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

// The name of the class that loading `bytes` throws, or empty.
std::string LoadFailure(const std::vector<std::uint8_t>& bytes) {
  COVDefineLoader loader;
  try {
    loader.Load(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    return std::string(error->GetClassName().View());
  }
  return {};
}

TEST(DefinitionPackage, ToolOutputEqualsTheSourceForm) {
  COVDefineLoader source;
  source.LoadFiles(SourcePaths(), "files.xml");
  const std::vector<std::uint8_t> package = ReadBytes(OVCM_TEST_PACKAGE);
  ASSERT_GT(package.size(), 64u);
  COVDefineLoader packed;
  packed.Load(package.data(), static_cast<std::int32_t>(package.size()));

  // The two protocol files merged into one document; the text list and the unknown type were passed over.
  ASSERT_EQ(source.GetDocuments().size(), 3u);
  ASSERT_EQ(packed.GetDocuments().size(), 3u);
  for (const auto& [name, document] : source.GetDocuments()) {
    SCOPED_TRACE(static_cast<const char*>(name));
    COVXmlDocument* other = packed.GetDocument(name, false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(document->GetRootElement()->Equals(*other->GetRootElement()));
    EXPECT_STREQ(document->GetVersion(), other->GetVersion());
    EXPECT_STREQ(document->GetEncoding(), other->GetEncoding());
  }
  const COVXmlElement* packet = packed.GetDocument("OVPC", false)->GetRootElement()->GetFirstElementByTagName("Packet");
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->GetAttribute("empty").GetLength(), 0);
  EXPECT_NE(packet->GetAttributeNode("empty"), nullptr);
  EXPECT_EQ(packet->GetAttribute("short").GetLength(), 255);
  EXPECT_EQ(packet->GetAttribute("long").GetLength(), 256);
  EXPECT_EQ(packed.GetDocument("OVPC", false)->GetRootElement()->GetAttribute("ignored").GetLength(), 0);
  EXPECT_STREQ(packet->GetFirstElementByTagName("Field")->GetText(), "Sim & Co");

  // Byte code is the same byte for byte, and runs the same.
  ASSERT_EQ(source.GetScriptCollection()->GetCount(), packed.GetScriptCollection()->GetCount());
  for (COVScriptIterator it = source.GetScriptCollection()->Iterator(); !it.IsDone(); it.Next()) {
    const COVScript* mine = it.Current();
    const COVScript* theirs = packed.GetScriptCollection()->GetAt(mine->GetFunctionName());
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(theirs->IsAttach());
    ASSERT_EQ(mine->GetBinarySize(), theirs->GetBinarySize());
    EXPECT_EQ(std::memcmp(mine->GetBinaryCode(), theirs->GetBinaryCode(), mine->GetBinarySize()), 0);
  }
  for (COVDefineLoader* loader : {&source, &packed}) {
    COVScriptParams params;
    COVVariant name, count;
    name.Set(COVString("n"));
    count.Set(std::int32_t{3});
    *params.Add() = name;
    *params.Add() = count;
    loader->GetScriptCollection()
        ->GetAt("Describe")
        ->ExecScript(params, *loader->GetScriptCollection(), nullptr, nullptr);
    EXPECT_STREQ(params.GetReturn().ToString(), "n:xxx");
  }
  // Saving what was read gives the same package again.
  EXPECT_EQ(Saved(packed), package);
}

TEST(DefinitionPackage, ToolRefusesAListedFileThatIsNoInput) {
  const std::string defs = OVCM_TEST_DEFINITIONS;
  const fs::path output = ::test::Home() / "partial.dat";
  std::string command = std::string(OVCM_TOOL) + " " + output.string() + " " + defs + "/files.xml " + defs +
                        "/ModuleMapping.xml 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(fs::exists(output));
}

TEST(DefinitionPackage, StreamKitsPackageIsOneEmptyMapping) {
  void* bundle = dlopen(OVCM_STREAMKIT, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bundle, nullptr) << dlerror();
  const auto* bytes = static_cast<const std::uint8_t*>(dlsym(bundle, "g_OVCMDEF"));
  const auto* length = static_cast<const std::int32_t*>(dlsym(bundle, "g_OVCMDEFLen"));
  ASSERT_NE(bytes, nullptr);
  ASSERT_NE(length, nullptr);
  for (int round = 0; round < 2; ++round) {  // The bytes are read where they lie, so they read again.
    COVDefineLoader loader;
    loader.Load(bytes, *length);
    ASSERT_EQ(loader.GetDocuments().size(), 1u);
    COVXmlElement* root = loader.GetDocument("ModuleMapping", false)->GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildNodes()->GetCount(), 0);
    EXPECT_EQ(loader.GetScriptCollection()->GetCount(), 0);
  }
  dlclose(bundle);
}

TEST(DefinitionPackage, HeaderOnlyAndVersions) {
  std::vector<std::uint8_t> header(64, 0);
  std::memcpy(header.data(), "OVCM", 4);
  header[4] = 0;
  EXPECT_EQ(LoadFailure(header), "");
  header[4] = 1;
  EXPECT_EQ(LoadFailure(header), "");
  header[4] = 2;
  EXPECT_EQ(LoadFailure(header), "EOVUnsupportedException");
  header[4] = 1;
  header[5] = 1;
  EXPECT_EQ(LoadFailure(header), "EOVUnsupportedException");
  header[5] = 0;
  EXPECT_EQ(LoadFailure({header.begin(), header.end() - 1}), "EOVUnsupportedException");
  header[0] = 'X';
  EXPECT_EQ(LoadFailure(header), "EOVUnsupportedException");
}

// A package of one small document, and the faults that each of its bytes can carry.
std::vector<std::uint8_t> SmallPackage() {
  COVDefineLoader loader;
  COVXmlDocument* document = loader.GetDocument("Doc", true);
  COVXmlElement* root = document->CreateElement("Doc");
  document->AppendChild(root);
  root->SetAttribute("a", "value");
  COVXmlElement* child = document->CreateElement("Child");
  root->AppendChild(child);
  child->AppendChild(document->CreateText("text"));
  return Saved(loader);
}

// A second package read from a file keeps the bytes of the first, into which the first's scripts still point.
TEST(DefinitionPackage, ASecondPackageFileKeepsTheFirstsScripts) {
  COVDefineLoader loader;
  loader.Load(OVCM_TEST_PACKAGE);
  COVScriptConstIterator first = loader.GetScriptCollection()->ConstIterator();
  ASSERT_FALSE(first.IsDone());
  const COVScript* script = first.Current();
  const std::vector<std::uint8_t> code(script->GetBinaryCode(), script->GetBinaryCode() + script->GetBinarySize());

  const fs::path other = ::test::Home() / "other.dat";
  const std::vector<std::uint8_t> small = SmallPackage();
  std::ofstream(other, std::ios::binary)
      .write(reinterpret_cast<const char*>(small.data()), static_cast<std::streamsize>(small.size()));
  loader.Load(other.c_str());
  ASSERT_NE(loader.GetDocument("Doc", false), nullptr);
  ASSERT_EQ(script->GetBinarySize(), code.size());
  EXPECT_EQ(std::memcmp(script->GetBinaryCode(), code.data(), code.size()), 0);
}

TEST(DefinitionPackage, TruncatedAndDamagedPackagesFail) {
  const std::vector<std::uint8_t> good = SmallPackage();
  EXPECT_EQ(LoadFailure(good), "");
  for (std::size_t cut = 65; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(LoadFailure({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}), "EOVIOException");
  }
  std::vector<std::uint8_t> bad = good;
  bad[64] = 3;
  EXPECT_EQ(LoadFailure(bad), "EOVIOException");
  bad = good;
  bad[65] = 0x7F;
  EXPECT_EQ(LoadFailure(bad), "EOVIOException");
  // Something after the package's only section that is no section.
  bad = good;
  bad.push_back(1);
  EXPECT_EQ(LoadFailure(bad), "EOVIOException");
}

TEST(DefinitionPackage, BodyFaults) {
  // Hand-made XML sections: string table "R", "S"; then a body.
  const auto package = [](std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> payload = {1, 'R', 1, 'S', 1, 'r', 0};
    payload.insert(payload.end(), body.begin(), body.end());
    std::vector<std::uint8_t> bytes(64, 0);
    std::memcpy(bytes.data(), "OVCM", 4);
    bytes[4] = 1;
    bytes.push_back(1);
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(size >> shift));
    bytes.resize(bytes.size() + 11, 0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
    const char* failure;
  };
  const Case cases[] = {
      {"root alone", {0x10, 0, 0, 0x11, 0, 0, 0}, ""},
      {"end spelled in another case", {0x10, 0, 0, 0x11, 0, 2, 0}, ""},
      {"attribute before any element", {0x22, 0, 0, 0}, "EOVIOException"},
      {"text before any element", {0x30, 0, 1, 'x', 0}, "EOVIOException"},
      {"index past the table", {0x10, 0, 3, 0}, "EOVIOException"},
      {"end of another element", {0x10, 0, 0, 0x11, 0, 1, 0}, "EOVIOException"},
      {"item after the root's end", {0x10, 0, 0, 0x11, 0, 0, 0x22, 0, 1, 0}, "EOVIOException"},
      {"text cut short", {0x10, 0, 0, 0x30, 0, 9, 'x'}, "EOVIOException"},
      {"unknown items are passed over", {0x10, 0, 0, 0x7E, 0x11, 0, 0, 0}, ""},
      {"no end marker", {0x10, 0, 0, 0x11, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadFailure(package(c.body)), c.failure);
  }
  // A document named by its own item, not by its root.
  {
    const std::vector<std::uint8_t> named = package({0x01, 0, 4, 'N', 'a', 'm', 'e', 0x10, 0, 0, 0x11, 0, 0, 0});
    COVDefineLoader loader;
    loader.Load(named.data(), static_cast<std::int32_t>(named.size()));
    EXPECT_NE(loader.GetDocument("Name", false), nullptr);
    EXPECT_EQ(loader.GetDocument("R", false), nullptr);
  }
  // Nesting deeper than parsed XML can.
  std::vector<std::uint8_t> deep;
  for (int i = 0; i < 101; ++i) deep.insert(deep.end(), {0x10, 0, 0});
  EXPECT_EQ(LoadFailure(package(deep)), "EOVIOException");
}

TEST(DefinitionPackage, SaveRefusesWhatCannotBeRead) {
  COVDefineLoader loader;
  COVXmlDocument* document = loader.GetDocument("Doc", true);
  COVXmlElement* root = document->CreateElement("Doc");
  document->AppendChild(root);
  root->AppendChild(document->CreateText(std::string(65536, 't').c_str()));
  const auto failure = [&loader] {
    COVMemoryStream out;
    try {
      loader.Save(out);
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      return std::string(error->GetClassName().View());
    }
    return std::string();
  };
  EXPECT_EQ(failure(), "EOVInvalidParamException");
  root->GetChildNodes()->RemoveAll();
  root->SetAttribute(std::string(256, 'n').c_str(), "v");
  EXPECT_EQ(failure(), "EOVInvalidParamException");
  root->RemoveAttribute(std::string(256, 'n').c_str());
  root->SetAttribute("n", std::string(256, 'v').c_str());
  EXPECT_EQ(failure(), "");
}

std::string Text(COVMemoryStream& stream) {
  std::string text(static_cast<std::size_t>(stream.GetDataLength()), '\0');
  stream.Open(OPEN_MODE_READ);
  stream.Read(reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  stream.Close();
  return text;
}

TEST(DefinitionPackage, SourceFileAndLibraryList) {
  COVDefineLoader loader;
  loader.LoadFiles(SourcePaths(), "files.xml");
  std::list<COVString> modules;
  loader.GetModuleList(modules);
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_STREQ(modules.front(), "OVMDSock");
  EXPECT_STREQ(modules.back(), "Unregistered");

  COVMemoryStream source;
  source.SetStreamName("/some/where/ovcm_modules.cpp");
  loader.OutputSourceFile(source, nullptr);
  const std::string without = Text(source);
  EXPECT_EQ(without,
            "#define __THIS_LOGID__\tOV_TEXT(\"OVCMApi\")\r\n#define __THIS_FILE__\tOV_TEXT(\"ovcm_modules.cpp\")\r\n"
            "\r\n#include <OVMDSock.h>\r\n#include <Unregistered.h>\r\n\r\n"
            "void COVCMApi::InitializeModuleLibraries(COVCMApi& api)\r\n{\r\n"
            "\tOV_ADD_MODULE_STATIC_LIBRARY(api, \"OVMDSock\", COVMDSock);\r\n"
            "\tOV_ADD_MODULE_STATIC_LIBRARY(api, \"Unregistered\", CUnregistered);\r\n}\r\n");
  COVMemoryStream package;
  std::vector<std::uint8_t> bytes(17);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 16);
  package.Open(OPEN_MODE_WRITE);
  package.Write(bytes.data(), 17);
  package.Close();
  loader.OutputSourceFile(source, &package);
  const std::string with = Text(source);
  EXPECT_NE(with.find("OV_BYTE g_OVCMDEF[] = {\r\n\t0x00, 0x10, 0x20"), std::string::npos);
  EXPECT_NE(with.find("0xe0, 0xf0,\r\n\t0x00\r\n};\r\n"), std::string::npos);

  COVMemoryStream tmpl, make;
  const std::string pattern = "LIBS = \\\r\n$(OVCMAPI_LIBLIST)\r\n";
  tmpl.Open(OPEN_MODE_WRITE);
  tmpl.Write(reinterpret_cast<const std::uint8_t*>(pattern.data()), static_cast<std::int32_t>(pattern.size()));
  tmpl.Close();
  loader.OutputMakeFile(make, tmpl);
  EXPECT_NE(Text(make).find("\t\"$(OVCMAPI_INLIBDIR)/OVCMApiLib.lib\" \\\r\n\t\"$(OVCMAPI_INLIBDIR)/OVMDSockLib.lib\""),
            std::string::npos);
}

TEST(DefinitionPackage, TwoScriptsOfOneNameAreRefused) {
  COVDefineLoader loader;
  COVScriptCompiler compiler;
  COVMemoryStream text;
  text.Open(OPEN_MODE_WRITE);
  const std::string source = "int f() { return 1; }";
  text.Write(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()));
  text.Close();
  compiler.Compile("a.ovs", text, *loader.GetScriptCollection());
  std::vector<std::uint8_t> package = Saved(loader);
  const std::vector<std::uint8_t> section(package.begin() + 64, package.end());
  package.insert(package.end(), section.begin(), section.end());
  EXPECT_EQ(LoadFailure(package), "EOVInvalidParamException");
}

}  // namespace
