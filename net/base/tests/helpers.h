// What the base library's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "tests/support/api/folders.h"

namespace net::test {

// Leaves the stream closed, so that Contents or a test can open it again in a mode of its own. The
// size is narrowed to 32 bits, so the bytes must stay below 2 GiB.
inline void Fill(COVMemoryStream& stream, std::string_view bytes) {
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
  stream.Close();
}

inline std::string Contents(COVMemoryStream& stream) {
  // The string gets its full size before the read, which fills it in place, and is then cut to the
  // count that Read returns.
  std::string bytes(static_cast<std::size_t>(stream.GetDataLength()), '\0');
  stream.Open(OPEN_MODE_READ);
  if (!bytes.empty())
    bytes.resize(static_cast<std::size_t>(
        stream.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()))));
  stream.Close();
  return bytes;
}

inline std::filesystem::path WriteFile(const std::string& name, std::string_view bytes) {
  const std::filesystem::path path = ::test::Home() / name;
  // The temporary stream is destroyed at the end of this statement, so the file is written out and
  // closed before its path is handed back.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a command writes to its standard output; its exit status goes to `status`.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* const pipe = popen(command.c_str(), "r");
  // Here `status` keeps the caller's value, which is why Iconv starts it at -1.
  if (!pipe) return output;
  char chunk[4096];
  while (const std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, count);
  // Waits for the command to finish. A command ended by a signal has no exit status and is
  // reported as -1.
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// The bytes that the iconv command makes of `bytes`.
inline std::string Iconv(const char* from, const char* to, std::string_view bytes) {
  // Each call overwrites the same input file, which works because Run returns after the command
  // has finished with it.
  const auto path = WriteFile("iconv.in", bytes);
  int status = -1;
  std::string output = Run(std::string("iconv -f ") + from + " -t " + to + " " + path.string(), &status);
  EXPECT_EQ(status, 0) << from << " to " << to;
  return output;
}

// Runs `work` and gives what it threw, owned, or null.
template <class Exception = EOVException>
Owner<Exception> Thrown(const std::function<void()>& work) {
  // An exception of the family that is not the wanted type is reported as a failure, destroyed,
  // and answered with null, as if nothing had been thrown. Whatever is not an EOVException pointer
  // passes through to the caller.
  try {
    work();
  } catch (EOVException* thrown) {
    if (auto* wanted = dynamic_cast<Exception*>(thrown)) return Owner<Exception>(wanted);
    ADD_FAILURE() << "threw " << thrown->ToTraceString().operator const char*();
    thrown->Destroy();
  }
  return nullptr;
}

}  // namespace net::test
