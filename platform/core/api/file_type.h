// What kind of file a file is, judged by its contents.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A description of the file's contents in words, such as "ELF 64-bit LSB pie executable, ...", or "directory".
// Nothing when the file cannot be read or judged. No child process is started and the name is never parsed.
std::optional<std::string> DescribeFileContents(const std::string& path);

}  // namespace platform
