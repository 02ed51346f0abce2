// Start-up: the device runs its own firmware, or is given the firmware that the bundle carries.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>

#include "interpreters/frame/api/file_io.h"
#include "interpreters/frame/api/frame.h"
#include "interpreters/frame/api/heap.h"
#include "platform/core/api/bundle.h"

namespace interpreter {

namespace {

constexpr std::size_t kHeaderBytes = 256, kLargestPayload = 65537, kPiece = 65520;
constexpr const char* kFirmwareName = "Wxfwfilm.bin";

}  // namespace

bool CUSD::InitializeScanner() {
  std::uint8_t status[2] = {kEsc, 0x03};
  if (!RawWriteData(status) || !RawReadData(status)) return false;
  if ((status[0] & 0x10) != 0) return true;
  return DownLoadFirmware();
}

bool CUSD::DownLoadFirmware() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  if (!bundle) return false;
  const std::filesystem::path path =
      std::filesystem::path(bundle->FolderPath(platform::BundleFolder::kResources)) / kFirmwareName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  FileIO file;
  if (file.OpenFileData(platform::FileRef(path.string())) != 0) return false;
  const std::uint64_t size = file.getFileSize();
  const std::size_t length = size > kHeaderBytes ? std::min<std::size_t>(size - kHeaderBytes, kLargestPayload) : 0;
  // A resource with no payload has nothing to send, so the device would be told to run nothing.
  if (length == 0) return file.CloseFileData(), false;
  HeapBlock payload(kLargestPayload);
  std::array<std::uint8_t, kHeaderBytes> header{};
  const std::span<std::uint8_t> bytes = payload.Span().first(length);
  const bool read = file.ReadFileData(header) == 0 && file.ReadFileData(bytes) == 0;
  file.CloseFileData();
  if (!read) return false;
  // The last byte carries the sum of all before it.
  bytes[length - 1] = std::accumulate(bytes.begin(), bytes.end() - 1, std::uint8_t{0},
                                      [](std::uint8_t sum, std::uint8_t b) { return std::uint8_t(sum + b); });

  std::uint8_t answer = 0;
  const auto acknowledged = [&] { return RawReadData({&answer, 1}) && answer == kAck; };
  const std::uint8_t start[] = {kEsc, 0x06};
  if (!RawWriteData(start) || !acknowledged()) return false;
  const std::uint8_t size32[] = {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16),
                                 std::uint8_t(length >> 24)};
  if (!RawWriteData(size32)) return false;
  const std::span<const std::uint8_t> body = bytes.first(length - 1);
  for (std::size_t at = 0; at < body.size(); at += kPiece)
    if (!RawWriteData(body.subspan(at, std::min(kPiece, body.size() - at)))) return false;
  if (!RawWriteData(bytes.last(1)) || !acknowledged()) return false;
  const std::uint8_t run[] = {kEsc, 0x16};
  if (!RawWriteData(run) || !acknowledged()) return false;
  const std::uint8_t mode = 0x80;
  return RawWriteData({&mode, 1}) && acknowledged();
}

}  // namespace interpreter
