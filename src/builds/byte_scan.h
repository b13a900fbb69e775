// Scans of the setup's output many bytes at a time: the compiler's vector types give one
// comparison per group of sixteen bytes on any processor it targets (SSE2 on x86-64), with no
// code per architecture.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brasken {

namespace scan {

// The bytes that end a run of plain text on screen: control bytes, DEL and the start of UTF-8.
constexpr auto special = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; c++) t[static_cast<size_t>(c)] = true;
  for (int c = 0x7f; c < 256; c++) t[static_cast<size_t>(c)] = true;
  return t;
}();

// Sixteen bytes as one value.
typedef signed char bytes16 __attribute__((vector_size(16)));

inline bytes16 load16(const char* p) {
  bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// A comparison's lanes as two integers, byte 0 lowest in the first: a lane that held is 0xFF.
static_assert(std::endian::native == std::endian::little);
struct Lanes {
  uint64_t lo, hi;
};
inline Lanes lanes(bytes16 hit) {
  Lanes l;
  std::memcpy(&l, &hit, 16);
  return l;
}

// The special bytes among sixteen, as lanes of 0xFF. Shifted by 0x60, the printable bytes
// 0x20-0x7e become the lowest signed values (-128 to -34) and every special byte lies above
// them, so one addition and one comparison find them all.
inline bytes16 specialLanes(bytes16 v) {
  typedef unsigned char ubytes16 __attribute__((vector_size(16)));
  auto shifted = reinterpret_cast<bytes16>(reinterpret_cast<ubytes16>(v) + 0x60);
  return shifted > -34;
}

// The offset of the first special byte that a comparison found; at least one lane holds.
inline size_t firstLane(bytes16 hit) {
  Lanes l = lanes(hit);
  if (l.lo != 0) return static_cast<size_t>(std::countr_zero(l.lo)) / 8;
  return 8 + static_cast<size_t>(std::countr_zero(l.hi)) / 8;
}

// The length of the run of bytes at p that are not special, thirty-two bytes a time while
// none of them is one.
inline size_t plainRun(const char* p, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    bytes16 a = specialLanes(load16(p + i));
    bytes16 b = specialLanes(load16(p + i + 16));
    Lanes any = lanes(a | b);
    if ((any.lo | any.hi) == 0) continue;
    Lanes first = lanes(a);
    return (first.lo | first.hi) != 0 ? i + firstLane(a) : i + 16 + firstLane(b);
  }
  for (; i + 16 <= n; i += 16) {
    bytes16 a = specialLanes(load16(p + i));
    Lanes any = lanes(a);
    if ((any.lo | any.hi) != 0) return i + firstLane(a);
  }
  while (i < n && !special[static_cast<unsigned char>(p[i])]) i++;
  return i;
}

// The last c in s[from, end), or npos; sixteen bytes a time from the end.
inline size_t lastByte(std::string_view s, char c, size_t from, size_t end) {
  size_t i = std::min(end, s.size());
  while (i >= from + 16) {
    Lanes hit = lanes(load16(s.data() + i - 16) == static_cast<signed char>(c));
    if (hit.hi != 0) return i - 16 + 8 + 7 - static_cast<size_t>(std::countl_zero(hit.hi)) / 8;
    if (hit.lo != 0) return i - 16 + 7 - static_cast<size_t>(std::countl_zero(hit.lo)) / 8;
    i -= 16;
  }
  while (i > from) {
    if (s[--i] == c) return i;
  }
  return std::string_view::npos;
}

}  // namespace scan

}  // namespace brasken
