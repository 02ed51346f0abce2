// Quarter turns of a square block of pixels, in place, at 32, 8 or 1 bits per pixel. Tiles are turned where they
// lie in their files, so a turn never needs more than the one tile in memory.
#pragma once

#include <cstdint>
#include <cstring>

namespace pages {

class CImageRotate {
 public:
  // Any angle; it is brought into 0 to 359 first, and only 90, 180 and 270 turn anything. Other depths do nothing.
  static void Rotate(std::int16_t degrees, char* pixels, long rowBytes, long size, std::int16_t depth) {
    switch (NormalAngle(degrees)) {
      case 90: Rotate90(pixels, rowBytes, size, depth); break;
      case 180: Rotate180(pixels, rowBytes, size, depth); break;
      case 270: Rotate270(pixels, rowBytes, size, depth); break;
      default: break;
    }
  }
  static void Rotate90(char* pixels, long rowBytes, long size, std::int16_t depth) {
    ByDepth<Quarter<true>>(pixels, rowBytes, size, depth);
  }
  static void Rotate270(char* pixels, long rowBytes, long size, std::int16_t depth) {
    ByDepth<Quarter<false>>(pixels, rowBytes, size, depth);
  }
  static void Rotate180(char* pixels, long rowBytes, long size, std::int16_t depth) {
    ByDepth<Half>(pixels, rowBytes, size, depth);
  }

  static std::int16_t NormalAngle(std::int32_t degrees) {
    degrees %= 360;
    return static_cast<std::int16_t>(degrees < 0 ? degrees + 360 : degrees);
  }

 private:
  // Reads and writes one pixel of a depth.
  template <int kDepth>
  struct Pixels {
    char* base;
    long rowBytes;
    using Value = std::uint32_t;
    Value Get(long row, long column) const {
      const char* at = base + row * rowBytes;
      if constexpr (kDepth == 32) {
        Value value;
        std::memcpy(&value, at + column * 4, 4);
        return value;
      } else if constexpr (kDepth == 8) {
        return static_cast<std::uint8_t>(at[column]);
      } else {
        return (static_cast<std::uint8_t>(at[column / 8]) >> (7 - column % 8)) & 1u;
      }
    }
    void Set(long row, long column, Value value) const {
      char* at = base + row * rowBytes;
      if constexpr (kDepth == 32) {
        std::memcpy(at + column * 4, &value, 4);
      } else if constexpr (kDepth == 8) {
        at[column] = static_cast<char>(value);
      } else {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (column % 8));
        auto& byte = reinterpret_cast<std::uint8_t&>(at[column / 8]);
        byte = static_cast<std::uint8_t>(value ? byte | bit : byte & ~bit);
      }
    }
  };

  // Four pixels at a time, ring by ring: clockwise new P[r][c] = old P[n-1-c][r], the other way old P[c][n-1-r].
  template <bool kClockwise>
  struct Quarter {
    template <int kDepth>
    static void Turn(Pixels<kDepth> p, long n) {
      for (long i = 0; i < n / 2; ++i) {
        for (long j = i; j < n - i - 1; ++j) {
          const auto first = p.Get(i, j);
          if constexpr (kClockwise) {
            p.Set(i, j, p.Get(n - 1 - j, i));
            p.Set(n - 1 - j, i, p.Get(n - 1 - i, n - 1 - j));
            p.Set(n - 1 - i, n - 1 - j, p.Get(j, n - 1 - i));
            p.Set(j, n - 1 - i, first);
          } else {
            p.Set(i, j, p.Get(j, n - 1 - i));
            p.Set(j, n - 1 - i, p.Get(n - 1 - i, n - 1 - j));
            p.Set(n - 1 - i, n - 1 - j, p.Get(n - 1 - j, i));
            p.Set(n - 1 - j, i, first);
          }
        }
      }
    }
  };

  struct Half {
    template <int kDepth>
    static void Turn(Pixels<kDepth> p, long n) {
      const auto swap = [&](long r, long c) {
        const auto value = p.Get(r, c);
        p.Set(r, c, p.Get(n - 1 - r, n - 1 - c));
        p.Set(n - 1 - r, n - 1 - c, value);
      };
      for (long r = 0; r < n / 2; ++r) {
        for (long c = 0; c < n; ++c) swap(r, c);
      }
      if (n % 2) {
        for (long c = 0; c < n / 2; ++c) swap(n / 2, c);
      }
    }
  };

  template <class Turn>
  static void ByDepth(char* pixels, long rowBytes, long size, std::int16_t depth) {
    if (!pixels || size <= 0) return;
    switch (depth) {
      case 32: Turn::template Turn<32>(Pixels<32>{pixels, rowBytes}, size); break;
      case 8: Turn::template Turn<8>(Pixels<8>{pixels, rowBytes}, size); break;
      case 1: Turn::template Turn<1>(Pixels<1>{pixels, rowBytes}, size); break;
      default: break;
    }
  }
};

}  // namespace pages
