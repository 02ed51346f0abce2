// Opens the input as a data file, enciphered or plain, and reads it with seeks that the input chooses. Then writes
// the input enciphered in pieces of the lengths that it chooses, and requires to read back the same bytes.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/base/api/exception.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "tests/support/api/folders.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A read count of zero ends the loop. Both callers pass one plus a remainder, so the chunk is at
// least one byte.
std::string ReadAll(IOVStream& stream, std::size_t chunk) {
  std::string bytes;
  std::string buffer(chunk, '\0');
  auto* const target = reinterpret_cast<std::uint8_t*>(buffer.data());
  while (const std::int32_t count = stream.Read(target, static_cast<std::int32_t>(chunk)))
    bytes.append(buffer, 0, count);
  return bytes;
}

// Exceptions arrive as pointers and are released through Destroy. Any other type passes through
// and ends the run.
template <class Work>
void Quietly(Work&& work) {
  try {
    work();
  } catch (EOVException* error) {
    error->Destroy();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input must stop here, because data[0] and the remainders by size below need at least
  // one byte.
  if (size == 0 || size > 1 << 16) return 0;
  const std::string path = (test::Home() / "input.ee").string();
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is opened for reading.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  Quietly([&] {
    COVEEFileStream stream;
    stream.SetFilePath(path.c_str());
    stream.Open(OPEN_MODE_READ);
    const std::int32_t length = stream.GetDataLength();
    (void)ReadAll(stream, 1 + data[0] % 17);
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 16) && length > 0; ++i) {
      // The inner guard drops only the seek that failed; the outer one gives up the whole reading.
      Quietly([&] {
        // The remainder by length + 1 makes the end itself a possible target: byte 200 with length
        // 100 gives 26200 % 101 = 41.
        stream.Seek(data[i] * 131 % (length + 1));
        std::uint8_t bytes[5];
        (void)stream.Read(bytes, 1 + data[i] % 5);
      });
    }
  });

  const std::string written = (test::Home() / "written.ee").string();
  COVEasyEncryptionFileStream out;
  out.SetFilePath(written.c_str());
  out.SetKeyNo(static_cast<_OVEE_KEY_NO>(data[0] % 8));
  // From here on nothing is guarded: an exception while writing or reading back ends the run as a
  // failure.
  out.Open(OPEN_MODE_WRITE);
  for (std::size_t done = 0, i = 0; done < size; ++i) {
    // At least one byte goes out each time, so the loop ends, and the last piece is cut to what is
    // left: with size 10 and a first byte of 6, seven bytes go first and at most three follow.
    const std::size_t piece = std::min<std::size_t>(1 + data[i % size] % 1100, size - done);
    out.Write(data + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
  out.Close();

  COVEEFileStream in;
  in.SetFilePath(written.c_str());
  in.Open(OPEN_MODE_READ);
  Require(std::string(in.GetStreamType()) == "OVEEFile");
  Require(in.GetDataLength() == static_cast<std::int32_t>(size));
  Require(ReadAll(in, 1 + data[size / 2] % 3000) == std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
