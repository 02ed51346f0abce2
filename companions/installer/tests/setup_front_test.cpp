// The front end's command line, without a window.
#include <gtest/gtest.h>

#include "companions/installer/setup/setup_front.h"

namespace {

using setup::SetupOptions;

TEST(SetupArguments, NameOneRunAndKeepTheRestForTheActions) {
  const struct {
    std::vector<std::string> arguments;
    bool valid;
    SetupOptions::Run run;
    std::string section;
  } cases[] = {
      {{"setup", "--exec", "Run"}, true, SetupOptions::Run::kExec, "Run"},
      {{"setup", "-SHOWINFO", "--all", "All", "-BVEX:5"}, true, SetupOptions::Run::kAll, "All"},
      {{"setup"}, false, {}, ""},
      {{"setup", "--exec"}, false, {}, ""},
      {{"setup", "--exec", ""}, false, {}, ""},
      {{"setup", "--exec", "A", "--all", "B"}, false, {}, ""},
      {{"--exec", "Run"}, false, {}, ""},  // the program's own path is never an option
  };
  for (const auto& c : cases) {
    const auto options = setup::ParseSetupArguments(c.arguments);
    ASSERT_EQ(options.has_value(), c.valid) << c.arguments.size();
    if (!options) continue;
    EXPECT_EQ(options->run, c.run);
    EXPECT_EQ(options->section, c.section);
    EXPECT_EQ(options->arguments, c.arguments);
  }
}

}  // namespace
