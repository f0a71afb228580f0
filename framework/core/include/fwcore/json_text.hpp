// JSON text on the command bridge, carrying bytes that are not UTF-8.
//
// File names on Linux are bytes, while the page holds text. Each byte that is
// not part of a valid UTF-8 sequence crosses to the page as the lone low
// surrogate U+DC00 + byte (U+DC80..U+DCFF, written "\udcXX" in JSON), and such
// a lone surrogate coming back from the page becomes its byte again. Valid
// UTF-8 never yields a lone surrogate, so a real name can never be taken for
// an escaped one: the escape needs no marker of its own, and text that is
// valid UTF-8 crosses exactly as it is. Text holding any other lone surrogate
// names no bytes at all and is refused.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace fw::core {

// Appends `bytes` as a JSON string literal, quotes included: valid UTF-8 as it
// is, '"', '\\' and control characters escaped, and every other byte as
// "\udcXX".
void append_json_string(std::string& out, std::string_view bytes);

// JSON text of a value, its strings written by `append_json_string`; no spaces.
std::string to_json_text(const nlohmann::json& value);

// The value of a JSON text (RFC 8259), strings holding the bytes they stand
// for: "\udc80".."\udcff" without a high surrogate before them are single
// bytes. Or the reason the text is refused: it is not JSON, its strings hold
// bytes that are not UTF-8 or another lone surrogate, or it nests deeper than
// `kMaxJsonDepth`.
std::variant<nlohmann::json, std::string> parse_json_text(std::string_view text);

inline constexpr int kMaxJsonDepth = 512;

}  // namespace fw::core
