#pragma once

// Finding bytes many at a time: the hot loops of reading a large caller log
// and of testing its lines. A block is the machine's way of comparing many
// bytes at once, sixteen with SSE2 and eight in a word without it; each
// search is written once over a block, and the bytes past the last whole
// block are looked at one by one.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvenor::text {

// Eight bytes of a word; each test gives a mask of one bit a byte, the
// first byte's lowest. Every system has it; it stands in where SSE2 is
// missing.
struct WordBlock {
  static constexpr std::size_t kSize = 8;
  unsigned char bytes[kSize];

  static WordBlock at(const char* data) {
    WordBlock block;
    std::memcpy(block.bytes, data, kSize);
    return block;
  }
  unsigned equalTo(char wanted) const {
    unsigned mask = 0;
    for (std::size_t i = 0; i < kSize; ++i) {
      mask |= static_cast<unsigned>(bytes[i] == static_cast<unsigned char>(wanted)) << i;
    }
    return mask;
  }
  unsigned below32() const {
    unsigned mask = 0;
    for (std::size_t i = 0; i < kSize; ++i) mask |= static_cast<unsigned>(bytes[i] < 32) << i;
    return mask;
  }
};

#if defined(__SSE2__)
// Sixteen bytes in one register.
struct Sse2Block {
  static constexpr std::size_t kSize = 16;
  __m128i bytes;

  static Sse2Block at(const char* data) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(data))};
  }
  unsigned equalTo(char wanted) const {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted))));
  }
  // A byte is below 32 exactly when the smaller of it and 31 is the byte
  // itself.
  unsigned below32() const {
    const __m128i limit = _mm_set1_epi8(31);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
  }
};
using NativeBlock = Sse2Block;
#else
using NativeBlock = WordBlock;
#endif

// The first byte below 32 in data[from, to), or `to`: every byte with a role
// in line reading (NUL, LF, CR, the end mark) is one of them, so the rest of
// a line is copied or viewed without looking at its bytes one by one.
template <class Block = NativeBlock>
std::size_t findControlByte(const char* data, std::size_t from, std::size_t to) {
  std::size_t i = from;
  for (; i + Block::kSize <= to; i += Block::kSize) {
    const unsigned below = Block::at(data + i).below32();
    if (below != 0) return i + static_cast<std::size_t>(std::countr_zero(below));
  }
  for (; i < to; ++i) {
    if (static_cast<unsigned char>(data[i]) < 32) return i;
  }
  return to;
}

// The same search, telling besides whether `watched` stands among the bytes
// before the one found; it is looked for in the same blocks, at no extra
// pass.
template <class Block = NativeBlock>
std::size_t findControlByte(const char* data, std::size_t from, std::size_t to, char watched,
                            bool& holdsWatched) {
  std::size_t i = from;
  unsigned seen = 0;
  for (; i + Block::kSize <= to; i += Block::kSize) {
    const Block block = Block::at(data + i);
    const unsigned below = block.below32();
    const unsigned wanted = block.equalTo(watched);
    if (below != 0) {
      // Only the bytes before the first control byte count.
      holdsWatched = (seen | (wanted & ((below & (0U - below)) - 1))) != 0;
      return i + static_cast<std::size_t>(std::countr_zero(below));
    }
    seen |= wanted;
  }
  for (; i < to; ++i) {
    if (static_cast<unsigned char>(data[i]) < 32) break;
    seen |= static_cast<unsigned>(data[i] == watched);
  }
  holdsWatched = seen != 0;
  return i;
}

// The first byte below 32 or equal to `other` or `another` in
// data[from, to), or `to`: one pass where a text is shown only when it
// holds none of them.
template <class Block = NativeBlock>
std::size_t findControlByteOr(const char* data, std::size_t from, std::size_t to, char other,
                              char another) {
  const auto foundIn = [&](const Block& block) {
    return block.below32() | block.equalTo(other) | block.equalTo(another);
  };
  std::size_t i = from;
  for (; i + Block::kSize <= to; i += Block::kSize) {
    const unsigned found = foundIn(Block::at(data + i));
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
  }
  if (i == to) return to;
  if (to - from >= Block::kSize) {
    // The rest in one more block that ends where the text does; its bytes
    // before `i` are known to be none of them.
    const std::size_t last = to - Block::kSize;
    const unsigned found = foundIn(Block::at(data + last)) >> (i - last);
    return found != 0 ? i + static_cast<std::size_t>(std::countr_zero(found)) : to;
  }
  for (; i < to; ++i) {
    if (static_cast<unsigned char>(data[i]) < 32 || data[i] == other || data[i] == another)
      return i;
  }
  return to;
}

// The first CR or LF in data[from, to), and with `endMark` the first byte
// 26 too; `to` when there is none.
template <class Block = NativeBlock>
std::size_t findLineEnd(const char* data, std::size_t from, std::size_t to, bool endMark) {
  // Without the end mark its place in the test is taken by a second CR.
  const char mark = endMark ? '\x1a' : '\r';
  std::size_t i = from;
  for (; i + Block::kSize <= to; i += Block::kSize) {
    const Block block = Block::at(data + i);
    const unsigned found = block.equalTo('\r') | block.equalTo('\n') | block.equalTo(mark);
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
  }
  for (; i < to; ++i) {
    const char byte = data[i];
    if (byte == '\r' || byte == '\n' || byte == mark) return i;
  }
  return to;
}

// Whether the three bytes of `wanted` stand together anywhere in `text`:
// every column is looked at, a block of start columns at a time, so that a
// text full of the first byte costs no more than any other.
template <class Block = NativeBlock>
bool holdsThreeBytes(std::string_view text, const char (&wanted)[4]) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  const auto foundAt = [&](std::size_t start) {
    return (Block::at(data + start).equalTo(wanted[0]) &
            Block::at(data + start + 1).equalTo(wanted[1]) &
            Block::at(data + start + 2).equalTo(wanted[2])) != 0;
  };
  std::size_t i = 0;
  for (; i + Block::kSize + 2 <= size; i += Block::kSize) {
    if (foundAt(i)) return true;
  }
  // The last start columns in one more block of them that ends with the
  // text's; the ones it shares with the blocks before hold no match.
  if (size >= Block::kSize + 2) return i + 2 < size && foundAt(size - Block::kSize - 2);
  for (; i + 3 <= size; ++i) {
    if (data[i] == wanted[0] && data[i + 1] == wanted[1] && data[i + 2] == wanted[2]) return true;
  }
  return false;
}

}  // namespace talvenor::text
