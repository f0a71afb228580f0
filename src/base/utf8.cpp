/*
 * Validates and repairs UTF-8 through one shared scanner, sequence_at, which keeps to the
 * well-formed byte ranges, so overlong forms, surrogates and values past U+10FFFF are rejected.
 * utf8_lossy and is_valid_utf8 step through the text by the lengths it returns. append_json_string
 * uses it to keep valid multibyte runs and to escape lone bytes.
 */
#include "src/base/utf8.hpp"

#include <cstdint>

namespace tovrin {

namespace {

// Length of the valid UTF-8 sequence at `i`, or the length of the maximal
// prefix of a sequence that could still have been valid, negated (at least 1).
int sequence_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need;
  // lo and hi bound only the second byte. E0 needs A0 or higher to rule out overlong forms, ED
  // stops at 9F to exclude surrogates, and F0 and F4 limit the range to U+10000..U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) { need = 2; hi = 0x9F; }
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) { need = 3; lo = 0x90; }
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
  else return -1;
  for (int k = 1; k <= need; ++k) {
    // A sequence cut short at the end reports only the bytes present, so E2 82 as the last two
    // bytes returns -2.
    if (i + k >= s.size()) return -k;
    const std::uint8_t b = byte(i + k);
    const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return -k;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // A negative result counts the bytes consumed, so E2 82 41 becomes one U+FFFD followed by A,
      // with the 41 scanned again.
      i += -n;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = sequence_at(bytes, i);
    if (n < 0) return false;
    i += n;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Valid multibyte sequences stay in the pending run. Only an invalid lead byte or a bad
      // continuation falls through to the escape below, one byte at a time.
      if (const int n = sequence_at(bytes, i); n > 0) {
        i += static_cast<std::size_t>(n);
        continue;
      }
    }
    out.append(bytes.data() + run, i - run);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        // A control character as \u00XX; a byte that is not UTF-8 as \udcXX.
        const char escaped[] = {'\\', 'u', c < 0x80 ? '0' : 'd', c < 0x80 ? '0' : 'c', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
    run = ++i;
  }
  out.append(bytes.data() + run, i - run);
  out.push_back('"');
}

}  // namespace tovrin
