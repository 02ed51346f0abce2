// The candidate check of a long software table, two candidates of each program, as the window's main thread runs it
// when the table is shown. At two sizes, so that the ratio of the times tells a check that grows with the list from
// one that compares every candidate with every other (16 times as long for four times the list). Goal: 3,000
// candidates in well under a second.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/update/facts.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace {

using platform::PropertyList;

constexpr char kModel[] = "Sample Printer";

// `count` candidates, the odd ones a newer version of the program before them.
void Offer(update::SoftwareTable& table, int count) {
  PropertyList map;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "Soft" + std::to_string(i);
    PropertyList entry;
    entry.Set("uniqueSoftwareName", update::Text(name));
    entry.Set("version", update::Text(i % 2 ? "2.0" : "1.0"));
    entry.Set("downloadURL", update::Text("https://h/" + name));
    entry.Set("size", update::Text("1.0"));
    entry.Set("informationURL", update::Text("https://h/" + name + ".plist"));
    entry.Set("InstallFolderPath", update::Text("/Applications"));
    entry.Set("ApplicationName", update::Text("Program" + std::to_string(i / 2) + ".app"));
    map.Set(name, entry);
    names.push_back(name);
  }
  table.SetSoftwareInfoMap(map);
  PropertyList record;
  record.Set("softwareList", update::TextArray(names));
  PropertyList models;
  models.Set(kModel, record);
  table.SetSoftwareNameListWithModelList(models);
}

void DuplicateCheck(benchmark::State& state) {
  bench::ModelFacts devices({std::string("OLVEX ") + kModel}, false);
  bench::GermanComputer information;
  update::SetDeviceFacts(&devices);
  update::SetInformationFacts(&information);
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    table.ResetForTests();
    Offer(table, count);
    state.ResumeTiming();
    table.CheckSoftwareInformation();
  }
  const auto names = table.UniqueSoftwareNameList();
  if (!names || static_cast<int>(names->size()) != count / 2) state.SkipWithError("the duplicates were not found");
  table.ResetForTests();
  update::SetDeviceFacts(nullptr);
  update::SetInformationFacts(nullptr);
}
BENCHMARK(DuplicateCheck)->Arg(750)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
