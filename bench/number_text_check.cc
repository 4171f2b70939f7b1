// Holds the number texts against the way they were made before they used
// std::to_chars: a big-number expansion of every float, kept here as the
// reference. It runs over all 2^32 bit patterns of a float, both the number
// text and the three-digit field, and names each float whose text differs.
// It takes about 9,800 seconds of processor time (the reference's
// expansions, most of it), so it is run by hand, not by CI:
//
//   build/bench/talvenor_number_text_check [THREADS]
//
// It prints the floats it compared, the differences it found and the time,
// and exits 1 when any text differs.

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "textio/number_text.h"

namespace reference {

// The exact decimal value of a float's magnitude: digits (no leading
// zeros) times ten to the power of -scale. Every float is a whole number
// times a power of two, so its decimal expansion is finite; it is made with
// a small big-number so that rounding sees every digit.
struct ExactDecimal {
  std::string digits;  // "0" for zero
  int scale = 0;       // digits after the decimal point
  int firstExponent() const { return static_cast<int>(digits.size()) - 1 - scale; }
};

ExactDecimal exactDecimal(float v) {
  // A value that is no number, or beyond every number, came out of the
  // conversion below as 0 on the machines the program ran on (the
  // conversion itself is undefined there), and so showed as 0.
  if (!std::isfinite(v)) return {"0", 0};
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(static_cast<double>(v)), &exponent);
  // |v| = mantissa * 2^(exponent - 24), mantissa a whole number below 2^24.
  auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
  int power = exponent - 24;
  ExactDecimal result;
  if (mantissa == 0) {
    result.digits = "0";
    return result;
  }
  while (power < 0 && (mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++power;
  }
  // Little-endian limbs of base 10^9.
  std::vector<std::uint32_t> limbs{mantissa % 1000000000u, mantissa / 1000000000u};
  auto multiply = [&limbs](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product % 1000000000u);
      carry = product / 1000000000u;
    }
    while (carry > 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  };
  // v = mantissa * 2^power; for a negative power, mantissa * 5^-power
  // shifted by -power decimal places.
  for (int i = 0; i < power; ++i) multiply(2);
  for (int i = 0; i < -power; ++i) multiply(5);
  result.scale = power < 0 ? -power : 0;
  while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  result.digits = std::to_string(limbs.back());
  for (auto i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    result.digits.append(9 - part.size(), '0').append(part);
  }
  return result;
}

// Adds one to a string of decimal digits; true when it gained a digit.
bool incrementDigits(std::string& digits) {
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string twoDigitExponent(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

std::string numberText(float v) {
  if (v == 0.0f) return "0";
  const ExactDecimal exact = exactDecimal(v);
  std::string digits = exact.digits.substr(0, 7);
  int exponent = exact.firstExponent();
  if (exact.digits.size() > 7 && exact.digits[7] >= '5' && incrementDigits(digits)) {
    digits.pop_back();
    ++exponent;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int k = static_cast<int>(digits.size());
  const int p = exponent + 1;
  if (p <= 7 && p - k >= -7) {
    if (p >= k) return digits + std::string(static_cast<std::size_t>(p - k), '0');
    if (p > 0)
      return digits.substr(0, static_cast<std::size_t>(p)) + "." +
             digits.substr(static_cast<std::size_t>(p));
    return "." + std::string(static_cast<std::size_t>(-p), '0') + digits;
  }
  std::string text(1, digits[0]);
  if (k > 1) text += "." + digits.substr(1);
  return text + "E" + twoDigitExponent(exponent);
}

std::string threeDigitField(float v) {
  const bool negative = v < 0.0f;
  // Whole number, halves away from zero, from the exact digits.
  const ExactDecimal exact = exactDecimal(v);
  std::string whole;
  char firstFraction = '0';
  if (exact.scale == 0) {
    whole = exact.digits;
  } else {
    const int wholeDigits = static_cast<int>(exact.digits.size()) - exact.scale;
    if (wholeDigits > 0) {
      whole = exact.digits.substr(0, static_cast<std::size_t>(wholeDigits));
      firstFraction = exact.digits[static_cast<std::size_t>(wholeDigits)];
    } else {
      whole = "0";
      if (wholeDigits == 0) firstFraction = exact.digits[0];
    }
  }
  if (firstFraction >= '5') incrementDigits(whole);
  const std::string sign = negative ? "-" : "";
  const std::size_t width = whole.size() + (negative ? 1 : 0);
  if (width <= 3) return std::string(3 - width, ' ') + sign + whole;
  if (width <= 7) return "%" + sign + whole;
  std::string two = whole.substr(0, 2);
  int exponent = static_cast<int>(whole.size()) - 2;
  if (whole[2] >= '5' && incrementDigits(two)) {
    two.pop_back();
    ++exponent;
  }
  return "%" + std::string(negative ? "-" : " ") + two + "E" + twoDigitExponent(exponent);
}

}  // namespace reference

namespace {

struct Difference {
  std::uint32_t bits;
  std::string what;
};

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 4u;
  if (threads == 0 || threads > 64) {
    std::fprintf(stderr, "usage: %s [THREADS, 1 to 64]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> differing{0};
  std::mutex shownLock;
  std::vector<Difference> shown;
  // Each thread takes every THREADS-th block of 2^20 patterns, so that the
  // slow floats (the smallest, with the longest expansions) are shared out.
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
  constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::uint64_t block = t * kBlock; block < kAll; block += threads * kBlock) {
        for (std::uint64_t i = block; i < block + kBlock; ++i) {
          const auto bits = static_cast<std::uint32_t>(i);
          const auto v = std::bit_cast<float>(bits);
          const std::string text = talvenor::numbers::numberText(v);
          const std::string field = talvenor::numbers::threeDigitField(v);
          const std::string textBefore = reference::numberText(v);
          const std::string fieldBefore = reference::threeDigitField(v);
          if (text == textBefore && field == fieldBefore) continue;
          differing.fetch_add(1);
          const std::lock_guard<std::mutex> hold(shownLock);
          if (shown.size() < 20) {
            shown.push_back({bits, "text \"" + text + "\" was \"" + textBefore + "\", field \"" +
                                       field + "\" was \"" + fieldBefore + "\""});
          }
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const Difference& d : shown) std::printf("0x%08X: %s\n", d.bits, d.what.c_str());
  std::printf("%llu floats, %llu with another text, %.0f s on %u threads\n",
              static_cast<unsigned long long>(kAll),
              static_cast<unsigned long long>(differing.load()), seconds, threads);
  return differing.load() == 0 ? 0 : 1;
}
