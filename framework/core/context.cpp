// Version parsing and the permission check of facility calls.
#include <fw/context.hpp>

#include <limits>
#include <stdexcept>
#include <string_view>

namespace fw {

namespace {

// One decimal number of a version: digits only, no sign, no leading zero
// (except "0" itself), within `unsigned`.
unsigned parse_number(std::string_view part, const std::string& whole) {
  auto fail = [&whole]() -> unsigned { throw std::invalid_argument("invalid version: \"" + whole + "\""); };
  if (part.empty() || (part.size() > 1 && part.front() == '0')) return fail();
  unsigned long long value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return fail();
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > std::numeric_limits<unsigned>::max()) return fail();
  }
  return static_cast<unsigned>(value);
}

// A window pattern: the exact label, or a glob where "*" stands for any run of
// characters and "?" for one.
bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  while (s < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[s])) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Version Version::parse(const std::string& text) {
  Version v;
  std::string_view rest(text);
  unsigned* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      throw std::invalid_argument("invalid version: \"" + text + "\"");
    }
    *fields[i] = parse_number(rest.substr(0, dot), text);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

bool Permissions::allows(const std::string& operation, const std::string& window_label, bool local_origin) const {
  for (const Grant& g : grants_) {
    if (g.operation != operation) continue;
    if (!local_origin && g.local_origin_only) continue;
    for (const std::string& pattern : g.windows) {
      if (label_matches(pattern, window_label)) return true;
    }
  }
  return false;
}

}  // namespace fw
