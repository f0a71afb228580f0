#include <fwcore/json_text.hpp>

#include <cstdint>

namespace fw::core {

namespace {

// Length of the valid UTF-8 sequence that starts at `i`, or 0 when none does.
std::size_t utf8_sequence_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t need;
  // The lead byte sets the count and the first continuation byte's range: C0, C1 and F5..FF never
  // start a sequence, E0 and F0 exclude overlong forms, ED excludes the surrogates, and F4 stops
  // at U+10FFFF. E.g. ED A0 80 fails at its second byte.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) { need = 2; hi = 0x9F; }
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) { need = 3; lo = 0x90; }
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
  else return 0;
  // The last continuation byte would lie past the end; e.g. in 5 bytes, a three-byte lead at i=3
  // gives 3+2 >= 5, so 0.
  if (i + need >= s.size()) return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    const std::uint8_t b = byte(i + k);
    // Only the first continuation byte has narrowed bounds; every later one must be 80..BF.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return need + 1;
}

constexpr char kHex[] = "0123456789abcdef";

// Callers pass either a unit outside the surrogate range or a combined pair (at most 0x10FFFF), so
// no surrogate is ever encoded here.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_value(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // Keys go through append_json_string too, so a file name used as a key crosses with the same
      // escapes.
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_value(out, item);
      }
      out.push_back('}');
      break;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_value(out, item);
      }
      out.push_back(']');
      break;
    }
    case nlohmann::json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      break;
    default:  // numbers, booleans, null: nothing to escape
      out += value.dump();
      break;
  }
}

// A recursive-descent reader over the whole text; `error` says why it stopped.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Whitespace around the value is allowed, but nothing else; e.g. "1 2" fails with "text after
  // the value at byte 2".
  std::variant<nlohmann::json, std::string> document() {
    nlohmann::json value;
    skip_space();
    if (!read_value(value, 0)) return error_;
    skip_space();
    if (i_ != s_.size()) return fail("text after the value");
    return value;
  }

 private:
  // Keeps the reason with the byte offset where reading stopped; the bool readers drop the return
  // value, and document() hands error_ back.
  std::string fail(std::string why) {
    error_ = why + " at byte " + std::to_string(i_);
    return error_;
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool literal(std::string_view word) {
    // The first letter chose the literal, so "tru" or "nul" fails here; out is already set, but
    // the false return makes every caller give up.
    if (s_.substr(i_, word.size()) != word) return (fail("unexpected character"), false);
    i_ += word.size();
    return true;
  }

  bool read_value(nlohmann::json& out, int depth) {
    if (i_ >= s_.size()) return (fail("unexpected end"), false);
    switch (s_[i_]) {
      // Depth counts containers only, and each '{' or '[' adds one before its own check, so 512
      // nested arrays pass and the 513th fails.
      case '{': return read_object(out, depth + 1);
      case '[': return read_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      // Any other character, including a stray ']' or '+', reaches read_number, which refuses it
      // as "unexpected character" when no digit starts there.
      default: return read_number(out);
    }
  }

  bool read_object(nlohmann::json& out, int depth) {
    if (depth > kMaxJsonDepth) return (fail("nested too deeply"), false);
    out = nlohmann::json::object();
    ++i_;
    skip_space();
    // After a ',' the loop demands a key, so a trailing comma before '}' is refused.
    if (i_ < s_.size() && s_[i_] == '}') return (++i_, true);
    for (;;) {
      skip_space();
      if (i_ >= s_.size() || s_[i_] != '"') return (fail("expected a key"), false);
      std::string key;
      if (!read_string(key)) return false;
      skip_space();
      if (i_ >= s_.size() || s_[i_] != ':') return (fail("expected ':'"), false);
      ++i_;
      skip_space();
      nlohmann::json item;
      if (!read_value(item, depth)) return false;
      out[std::move(key)] = std::move(item);  // a repeated key keeps its last value
      skip_space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') return (++i_, true);
      return (fail("expected ',' or '}'"), false);
    }
  }

  bool read_array(nlohmann::json& out, int depth) {
    if (depth > kMaxJsonDepth) return (fail("nested too deeply"), false);
    out = nlohmann::json::array();
    ++i_;
    skip_space();
    // After a ',' read_value runs again, so "[1,]" fails at the ']' through read_number.
    if (i_ < s_.size() && s_[i_] == ']') return (++i_, true);
    for (;;) {
      skip_space();
      nlohmann::json item;
      if (!read_value(item, depth)) return false;
      out.push_back(std::move(item));
      skip_space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') return (++i_, true);
      return (fail("expected ',' or ']'"), false);
    }
  }

  bool read_number(nlohmann::json& out) {
    const std::size_t start = i_;
    const auto digits = [&] {
      const std::size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ > from;
    };
    // An optional minus, then a single 0 or a run of digits, so "01" reads just 0 and the caller
    // refuses the '1'; a '.' or an exponent needs at least one digit after it.
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ < s_.size() && s_[i_] == '0') ++i_;
    else if (!digits()) return (fail("unexpected character"), false);
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return (fail("malformed number"), false);
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return (fail("malformed number"), false);
    }
    // The token is well formed: the library gives it the same type and value
    // as it gives any number it reads.
    out = nlohmann::json::parse(s_.substr(start, i_ - start), nullptr, false);
    // With exceptions off, a failed parse gives a discarded value instead of throwing; it becomes
    // the reader's own error.
    if (out.is_discarded()) return (fail("malformed number"), false);
    return true;
  }

  // On failure i_ is not moved, so the reported offset is where the four digits begin.
  bool hex4(std::uint32_t& value) {
    if (i_ + 4 > s_.size()) return (fail("malformed \\u escape"), false);
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_ + k];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return (fail("malformed \\u escape"), false);
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    i_ += 4;
    return true;
  }

  bool read_string(std::string& out) {
    ++i_;  // the opening quote
    for (;;) {
      // Plain characters in runs.
      std::size_t run = i_;
      while (run < s_.size()) {
        const auto c = static_cast<std::uint8_t>(s_[run]);
        // Stops at whatever needs a check: quote, backslash, control byte or any byte of 0x80 or
        // above, which is then checked as a whole UTF-8 sequence.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(s_.data() + i_, run - i_);
      i_ = run;
      if (i_ >= s_.size()) return (fail("unterminated string"), false);
      const auto c = static_cast<std::uint8_t>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // Raw control characters are refused inside strings, a tab included, although a tab is
      // whitespace between values.
      if (c < 0x20) return (fail("control character in a string"), false);
      if (c >= 0x80) {
        const std::size_t n = utf8_sequence_at(s_, i_);
        if (n == 0) return (fail("bytes that are not UTF-8 in a string"), false);
        out.append(s_.data() + i_, n);
        i_ += n;
        continue;
      }
      if (!read_escape(out)) return false;
    }
  }

  bool read_escape(std::string& out) {
    ++i_;  // the backslash
    if (i_ >= s_.size()) return (fail("unterminated string"), false);
    const char e = s_[i_++];
    switch (e) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return (fail("unknown escape"), false);
    }
    std::uint32_t unit;
    if (!hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate stands only with the low one that follows it.
      std::uint32_t low = 0;
      if (s_.substr(i_, 2) == "\\u") {
        const std::size_t at = i_;
        i_ += 2;
        if (!hex4(low)) return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          return true;
        }
        i_ = at;
      }
      // Steps back over the backslash, the 'u' and four digits, so the offset in the message is
      // where the escape starts.
      i_ -= 6;
      return (fail("a lone surrogate \\u" + std::string{kHex[unit >> 12], kHex[(unit >> 8) & 15],
                                                          kHex[(unit >> 4) & 15], kHex[unit & 15]} +
                   ", which names no bytes,"),
              false);
    }
    if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out.push_back(static_cast<char>(unit - 0xDC00));  // an escaped byte
      return true;
    }
    // DC00..DC7F and DD00..DFFF name no byte, because the writer escapes only bytes 80..FF this
    // way.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      i_ -= 6;
      return (fail("a lone surrogate \\u" + std::string{kHex[unit >> 12], kHex[(unit >> 8) & 15],
                                                          kHex[(unit >> 4) & 15], kHex[unit & 15]} +
                   ", which names no bytes,"),
              false);
    }
    append_utf8(out, unit);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace

// Bytes that pass as they are are copied in runs: i moves over plain ASCII and whole UTF-8
// sequences, and only a byte needing an escape flushes the pending run before its escape is
// written.
void append_json_string(std::string& out, std::string_view bytes) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  const auto flush = [&](std::size_t end) { out.append(bytes.data() + run, end - run); };
  while (i < bytes.size()) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t n = utf8_sequence_at(bytes, i)) {
        i += n;
        continue;
      }
    }
    flush(i);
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
    // Both run and i move past the escaped byte, so the next flush starts after it.
    run = ++i;
  }
  flush(i);
  out.push_back('"');
}

std::string to_json_text(const nlohmann::json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::variant<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  // Each call uses a fresh Reader, so no position or error carries over between texts.
  return Reader(text).document();
}

}  // namespace fw::core
