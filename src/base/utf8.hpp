// UTF-8 checks and conversions of bytes that may not be UTF-8 (file names,
// a converter's output).
#pragma once

#include <string>
#include <string_view>

namespace tovrin {

// `bytes` read as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` as a JSON string literal, quotes included, the way the
// command bridge writes every text for the page: valid UTF-8 as it is, '"',
// '\\' and control characters escaped, and each byte that is not part of a
// valid UTF-8 sequence as the lone surrogate "\udcXX" (U+DC00 + the byte),
// which the bridge turns back into that byte when the page sends it. No real
// UTF-8 name yields a lone surrogate, so file names cross both ways exactly.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace tovrin
