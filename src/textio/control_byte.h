#pragma once

// Finding the next byte that has a role in line reading, many bytes at a
// time: the hot loop of reading a large caller log.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvenor::text {

// The first byte below 32 in data[from, to), or `to`: every byte with a role
// in line reading (NUL, LF, CR, the end mark) is one of them, so the rest of
// a line is copied or viewed without looking at its bytes one by one.
inline std::size_t findControlByte(const char* data, std::size_t from, std::size_t to) {
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is below 32 exactly when the smaller
  // of it and 31 is the byte itself.
  const __m128i limit = _mm_set1_epi8(31);
  for (; i + 16 <= to; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int below32 = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
    if (below32 != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(below32)));
    }
  }
#endif
  // Eight bytes at a time: a byte below 32 (and below 128) is one whose top
  // bit subtracting 32 sets; a borrow can only mark bytes after the first
  // true one, so the lowest mark is exact.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    constexpr std::uint64_t kTop = 0x8080808080808080u;
    for (; i + 8 <= to; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      const std::uint64_t below32 = (word - 32 * kEach) & ~word & kTop;
      if (below32 != 0) return i + static_cast<std::size_t>(std::countr_zero(below32) / 8);
    }
  }
  for (; i < to; ++i) {
    if (static_cast<unsigned char>(data[i]) < 32) return i;
  }
  return to;
}

// The same search, telling besides whether `watched` may stand among the
// bytes before the one found: false only when it certainly does not (the
// sixteen-byte steps look for it at no extra pass; the others say "may").
inline std::size_t findControlByte(const char* data, std::size_t from, std::size_t to, char watched,
                                   bool& mayHoldWatched) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(31);
  const __m128i wanted = _mm_set1_epi8(watched);
  int seen = 0;
  for (; i + 16 <= to; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int below32 = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
    seen |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (below32 != 0) {
      mayHoldWatched = seen != 0;
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(below32)));
    }
  }
#endif
  mayHoldWatched = true;
  return findControlByte(data, i, to);
}

}  // namespace talvenor::text
