#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/core/api/files.h"
#include "tests/support/api/folders.h"

// A file in the test's home folder, which need not exist.
inline FSSpec ScratchFile(std::string_view name) { return *platform::FSSpecFromPosixPath(test::Home() / name); }

inline FSSpec ScratchFile(std::string_view name, platform::ByteSpan contents) {
  EXPECT_EQ(platform::SaveFile(test::Home() / name, contents), platform::kNoErr);
  return ScratchFile(name);
}
