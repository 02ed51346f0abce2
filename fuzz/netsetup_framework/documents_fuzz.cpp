// Parses the input and reads it as each of the framework's own documents: its configuration, a string table, and a
// resource and a help map. Nothing but a map of the wrong kind may leave a reader, the configuration answers one of
// its three results and reads nothing from a document of another kind, and a table read twice keeps its first texts.
#include <cstdint>
#include <cstdlib>

#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/string_manager.h"
#include "netsetup/framework/configuration.h"

namespace {

// The map readers of the two managers, reached as their own operations reach them.
template <class Manager>
class MapReader : public Manager {
 public:
  void Read(COVXmlDocument& document) {
    try {
      this->Analyzes(&document);
    } catch (_OVEFW_RESULT result) {
      if (result != OVEFW_RESULT_WRONG_DOCUMENT) std::abort();
    }
  }
};

void ReadAsConfiguration(const COVXmlDocument& document) {
  OVEFWConfiguration configuration;
  const _OVEFW_RESULT result = ReadConfiguration(document, configuration);
  if (result != OVEFW_RESULT_SUCCESS && result != OVEFW_RESULT_INVALID_PARAM && result != OVEFW_RESULT_WRONG_DOCUMENT) {
    std::abort();
  }
  if (result == OVEFW_RESULT_WRONG_DOCUMENT && (configuration.appBootMode || configuration.appSequence)) std::abort();
}

void ReadAsStringTable(COVXmlDocument& document) {
  CEFWStringTable table;
  table.Analyzes(&document);
  const COVString first = table.GetString("MSG_ILLEGAL_IP", nullptr);
  table.Analyzes(&document);  // a second reading keeps the first texts
  if (table.GetString("MSG_ILLEGAL_IP", nullptr) != first) std::abort();
  COVString shortcut;
  if (table.GetString("", &shortcut) != "") std::abort();  // an empty id is never an entry
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  COVXmlDocument document;
  try {
    COVMemoryStream stream;
    stream.Open(OPEN_MODE_WRITE);
    stream.Write(data, static_cast<std::int32_t>(size));
    stream.Close();
    document.Load(stream);
  } catch (EOVException* error) {
    error->Destroy();
    return 0;
  }
  ReadAsConfiguration(document);
  ReadAsStringTable(document);
  MapReader<CEFWResourceManager>().Read(document);
  MapReader<CEFWHelpManager>().Read(document);
  return 0;
}
