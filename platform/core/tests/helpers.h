/*
 * Gives the core tests paths in the test home with links resolved, a file's text, and answers from
 * a separate process.
 */
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/api/files.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace platform {

inline std::string InHome(std::string_view name) { return std::filesystem::canonical(test::Home()) / name; }

inline std::string TextOf(const FileRef& file) { return std::string(AsText(*ReadFile(file, ::test::kFileMostBytes))); }

// What peer.cpp prints.
inline std::string AskPeer(const std::string& question) {
  const std::string program = test::TestBundle("CoreTestPeer.app") / "Contents/Linux/CoreTestPeer";
  // The shell splits the question into arguments, while the quotes keep the program's path whole;
  // up to 4096 bytes of output are returned.
  std::FILE* peer = popen(('\'' + program + "' " + question).c_str(), "r");
  char answer[4096];
  const std::size_t length = std::fread(answer, 1, sizeof answer, peer);
  return pclose(peer) == 0 ? std::string(answer, length) : "the peer failed";
}

}  // namespace platform
