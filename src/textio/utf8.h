#pragma once

// Reading UTF-8, for the places where text may come in it: a layout a
// modern editor saved, the bytes a message line quotes. Well-formed as
// Unicode has it: no overlong form, no surrogate, nothing past U+10FFFF.

#include <cstddef>
#include <optional>
#include <string_view>

namespace talvenor::text {

struct Utf8Char {
  char32_t code;
  std::size_t length;  // its bytes, 1 to 4
};

// The character whose bytes start at `at`, or none where they start no
// well-formed one (a continuation byte, a cut or overlong sequence, a
// surrogate). `at` lies within `bytes`.
std::optional<Utf8Char> utf8CharAt(std::string_view bytes, std::size_t at);

// True when every byte of `bytes` is part of a well-formed character.
bool isUtf8(std::string_view bytes);

}  // namespace talvenor::text
