// list_sources OWN STANDALONE: prints the data-source list of the installation whose libraries it is run with.
#include <cstdio>
#include <memory>

#include "platform/core/api/pascal_string.h"
#include "scan/iif/api/iif.h"

int main(int argc, char** argv) {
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
