// list_sources OWN STANDALONE: prints the data-source list of the installation whose libraries it is run with.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/api/pascal_string.h"
#include "scan/iif/api/iif.h"
#include "scan/iif/data_source_list.h"

// The data sources that a finder passes, from the first and without a restart.
int ListFound() {
  for (const bool restart : {true, false}) {
    CWxDSMEntry finder;
    Str255 name{};
    for (bool first = restart; finder.FindTWAINDS(first, &name) == platform::kNoErr; first = false) {
      std::printf("%s|", std::string(name.View()).c_str());
    }
    std::printf("\n");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "finder") return ListFound();
  IIF* made = nullptr;
  if (argc != 3 || !IFConnectIF(true, &made)) return 2;
  const std::unique_ptr<IIF> object(made);

  // The second list must replace the first.
  object->CreateDataSourceList(false, false);
  object->CreateDataSourceList(*argv[1] == '1', *argv[2] == '1');
  for (std::int32_t index = 0; index < object->GetDataSourceNum(); ++index) {
    char product[kSourceNameSize], file[kSourceNameSize], model[kSourceNameSize];
    object->GetProductName(index, product);
    object->GetDSFileName(index, file);
    object->GetModelName(product, model);
    const auto text = [](const char* name) { return std::string(name + 1, name[0]); };
    std::printf("%s|%s|%s|%d\n", text(file).c_str(), text(product).c_str(), text(model).c_str(),
                object->GetDataSourceIndex(product));
  }
}
