// Watches what other users could read of the files that a writer makes in one folder, at every write into them and at
// every rename into that folder, wherever the writer goes about it: the test program puts itself in front of the C
// library's calls that write bytes or rename, so that the library under test is seen as it runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

struct SeenFile {
  std::string what;  // "write to NAME" or "rename of NAME"
  unsigned mode = 0;
  gid_t group = 0;
};

class ModeWatch {
 public:
  explicit ModeWatch(std::string folder);
  ModeWatch(const ModeWatch&) = delete;
  ModeWatch& operator=(const ModeWatch&) = delete;
  ~ModeWatch();

  // What was seen since the last call, and forgotten.
  std::vector<SeenFile> Take();
};

}  // namespace test
