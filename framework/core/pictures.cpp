// Reading what a picture asks of the web view before it gets there: the size
// a raster picture's header declares, and what an SVG's entities and filters
// would cost. Only headers and markup are read; no pixel is decoded.
#include <fwcore/pictures.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace fw::pictures {

namespace {

// --- bytes -----------------------------------------------------------------

// Reads the file through windows of it, so that walking a header's segments
// costs a read per window rather than per field; past the end it reads 0s
// and says it ran out.
class Bytes {
 public:
  explicit Bytes(const ReadAt& read) : read_(read) {}

  bool has(std::uint64_t at, std::size_t n) {
    if (n == 0) return true;
    return load(at, n) && at + n <= window_at_ + window_.size();
  }
  std::uint8_t u8(std::uint64_t at) { return has(at, 1) ? static_cast<std::uint8_t>(window_[at - window_at_]) : 0; }
  std::uint32_t be16(std::uint64_t at) { return (std::uint32_t{u8(at)} << 8) | u8(at + 1); }
  std::uint32_t le16(std::uint64_t at) { return std::uint32_t{u8(at)} | (std::uint32_t{u8(at + 1)} << 8); }
  std::uint32_t le24(std::uint64_t at) { return le16(at) | (std::uint32_t{u8(at + 2)} << 16); }
  std::uint32_t be32(std::uint64_t at) { return (be16(at) << 16) | be16(at + 2); }
  std::uint32_t le32(std::uint64_t at) { return le16(at) | (le16(at + 2) << 16); }
  std::uint64_t be64(std::uint64_t at) { return (std::uint64_t{be32(at)} << 32) | be32(at + 4); }
  std::string text(std::uint64_t at, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n && has(at + i, 1); ++i) out += static_cast<char>(u8(at + i));
    return out;
  }

 private:
  static constexpr std::size_t kFirstWindow = 4 * 1024;
  static constexpr std::size_t kWindow = 64 * 1024;

  // Makes [at, at + n) lie inside the window when the file has those bytes.
  bool load(std::uint64_t at, std::size_t n) {
    if (at >= window_at_ && at + n <= window_at_ + window_.size()) return true;
    if (end_ && at + n > *end_) return false;
    // The first read is small: most files served are no picture, and say so in their first bytes.
    const std::size_t want = std::max(window_.empty() && window_at_ == 0 && !end_ ? kFirstWindow : kWindow, n);
    window_at_ = at;
    window_ = read_(at, want);
    if (window_.size() < want) end_ = at + window_.size();
    return at + n <= window_at_ + window_.size();
  }

  const ReadAt& read_;
  std::uint64_t window_at_ = 0;
  std::string window_;
  std::optional<std::uint64_t> end_;  // where the file ends, once a read has come short
};

// How far into a file a header is looked for: past it, a picture's size is
// taken as unknown.
constexpr std::uint64_t kMaxHeaderWalk = 64ull << 20;

bool starts_with(Bytes& b, std::uint64_t at, std::string_view magic) { return b.text(at, magic.size()) == magic; }

const std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

Raster png(Bytes& b, std::uint64_t at = 0) {
  Raster r{Format::Png};
  if (b.text(at + 12, 4) == "IHDR") {
    r.width = b.be32(at + 16);
    r.height = b.be32(at + 20);
  }
  return r;
}

// Markers up to the first frame header; the one before the first scan is the
// only one a decoder reads.
Raster jpeg(Bytes& b) {
  Raster r{Format::Jpeg};
  std::uint64_t at = 2;
  while (at < kMaxHeaderWalk && b.has(at, 2)) {
    if (b.u8(at) != 0xff) break;
    const std::uint8_t marker = b.u8(at + 1);
    if (marker == 0xff) {  // a fill byte
      ++at;
      continue;
    }
    if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {  // no length of their own
      at += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) break;  // the end, or a scan before any frame
    const std::uint32_t length = b.be16(at + 2);
    if (length < 2) break;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (b.has(at, 9)) {
        r.height = b.be16(at + 5);
        r.width = b.be16(at + 7);
      }
      break;
    }
    at += 2 + length;
  }
  return r;
}

// The logical screen, grown to the first frame where that frame is larger:
// the web view's decoder makes room for the larger of the two.
Raster gif(Bytes& b) {
  Raster r{Format::Gif};
  if (!b.has(0, 13)) return r;
  std::uint64_t width = b.le16(6), height = b.le16(8);
  const std::uint8_t flags = b.u8(10);
  std::uint64_t at = 13;
  if (flags & 0x80) at += 3ull << ((flags & 7) + 1);
  while (at < kMaxHeaderWalk && b.has(at, 1)) {
    const std::uint8_t block = b.u8(at);
    if (block == 0x21) {  // an extension: its label, then sub-blocks up to an empty one
      at += 2;
      while (at < kMaxHeaderWalk && b.has(at, 1)) {
        const std::uint8_t n = b.u8(at);
        at += 1 + n;
        if (n == 0) break;
      }
      continue;
    }
    if (block == 0x2c && b.has(at, 10)) {
      width = std::max<std::uint64_t>(width, b.le16(at + 1) + std::uint64_t{b.le16(at + 5)});
      height = std::max<std::uint64_t>(height, b.le16(at + 3) + std::uint64_t{b.le16(at + 7)});
    }
    break;
  }
  r.width = width;
  r.height = height;
  return r;
}

Raster webp(Bytes& b) {
  Raster r{Format::WebP};
  const std::string chunk = b.text(12, 4);
  if (chunk == "VP8X" && b.has(24, 6)) {
    r.width = std::uint64_t{b.le24(24)} + 1;
    r.height = std::uint64_t{b.le24(27)} + 1;
  } else if (chunk == "VP8 " && b.has(20, 10) && b.u8(23) == 0x9d && b.u8(24) == 0x01 && b.u8(25) == 0x2a) {
    r.width = b.le16(26) & 0x3fff;
    r.height = b.le16(28) & 0x3fff;
  } else if (chunk == "VP8L" && b.has(20, 5) && b.u8(20) == 0x2f) {
    const std::uint32_t bits = b.le32(21);
    r.width = (bits & 0x3fff) + 1;
    r.height = ((bits >> 14) & 0x3fff) + 1;
  }
  return r;
}

std::uint64_t magnitude(std::uint32_t value) {
  const auto signed_value = static_cast<std::int32_t>(value);
  return signed_value < 0 ? -static_cast<std::int64_t>(signed_value) : signed_value;
}

// A bitmap's info header at `at` (after the file header, or inside an icon).
Raster bmp_info(Bytes& b, std::uint64_t at, bool halved_height) {
  Raster r{Format::Bmp};
  const std::uint32_t size = b.le32(at);
  if (size == 12 && b.has(at, 12)) {
    r.width = b.le16(at + 4);
    r.height = b.le16(at + 6);
  } else if (size >= 16 && b.has(at, 12)) {
    r.width = magnitude(b.le32(at + 4));
    r.height = magnitude(b.le32(at + 8));
  }
  if (halved_height) r.height /= 2;  // an icon's bitmap counts its mask's rows too
  return r;
}

// An icon is drawn from its largest picture; each may be a PNG of any size
// whatever its directory entry says.
Raster ico(Bytes& b) {
  Raster best{Format::Ico};
  const std::uint32_t count = b.le16(4);
  for (std::uint32_t i = 0; i < count && b.has(6 + 16ull * i, 16); ++i) {
    const std::uint64_t entry = 6 + 16ull * i;
    Raster one{Format::Ico, b.u8(entry) ? b.u8(entry) : 256u, b.u8(entry + 1) ? b.u8(entry + 1) : 256u};
    const std::uint64_t offset = b.le32(entry + 12);
    Raster inside = starts_with(b, offset, kPngSignature) ? png(b, offset) : bmp_info(b, offset, true);
    if (inside.pixels() > one.pixels()) one = Raster{Format::Ico, inside.width, inside.height};
    if (one.pixels() > best.pixels()) best = one;
  }
  return best;
}

// An AVIF file's boxes: every image spatial extent ('ispe') under the
// metadata's item properties; the largest is what a decoder may be asked for.
void avif_boxes(Bytes& b, std::uint64_t at, std::uint64_t end, int depth, Raster& r) {
  while (at + 8 <= end && at < kMaxHeaderWalk && b.has(at, 8)) {
    std::uint64_t size = b.be32(at);
    const std::string type = b.text(at + 4, 4);
    std::uint64_t header = 8;
    if (size == 1) {
      size = b.be64(at + 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || at + size > end) size = end - at;  // cut short: read what there is
    if (type == "ispe" && b.has(at + header + 4, 8)) {
      const std::uint64_t w = b.be32(at + header + 4), h = b.be32(at + header + 8);
      if (w * h > r.pixels()) {
        r.width = w;
        r.height = h;
      }
    } else if (depth < 4 && (type == "meta" || type == "iprp" || type == "ipco")) {
      avif_boxes(b, at + header + (type == "meta" ? 4 : 0), at + size, depth + 1, r);
    }
    at += size;
  }
}

Raster avif(Bytes& b) {
  Raster r{Format::Avif};
  avif_boxes(b, 0, kMaxHeaderWalk, 0, r);
  return r;
}

bool is_avif(Bytes& b) {
  if (b.text(4, 4) != "ftyp") return false;
  const std::uint64_t size = std::min<std::uint64_t>(b.be32(0), 4096);
  for (std::uint64_t at = 8; at + 4 <= size; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::string brand = b.text(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

// --- SVG -------------------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_char(char c) {
  return !is_space(c) && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '<' && c != '[' && c != ';' &&
         c != '&' && c != '%';
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// A UTF-16 or UTF-32 document as UTF-8, so that its markup can be read like
// any other; nullopt when it is in neither (the document is then read as it
// stands: every other encoding the web view reads writes its markup in ASCII).
std::optional<std::string> as_utf8(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.size() < 4) return std::nullopt;
  int width = 0;
  bool big = false;
  std::size_t start = 0;
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xfe && at(3) == 0xff) width = 4, big = true, start = 4;
  else if (at(0) == 0xff && at(1) == 0xfe && at(2) == 0 && at(3) == 0) width = 4, start = 4;
  else if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') width = 4, big = true;
  else if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0) width = 4;
  else if (at(0) == 0xfe && at(1) == 0xff) width = 2, big = true, start = 2;
  else if (at(0) == 0xff && at(1) == 0xfe) width = 2, start = 2;
  else if (at(0) == 0 && at(1) == '<') width = 2, big = true;
  else if (at(0) == '<' && at(1) == 0) width = 2;
  if (width == 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / static_cast<std::size_t>(width));
  std::uint32_t high = 0;
  for (std::size_t i = start; i + width <= text.size(); i += width) {
    std::uint32_t unit = 0;
    for (int k = 0; k < width; ++k) {
      const std::uint32_t byte = at(i + (big ? k : width - 1 - k));
      unit = (unit << 8) | byte;
    }
    if (width == 2 && unit >= 0xd800 && unit < 0xdc00) {
      high = unit;
      continue;
    }
    if (width == 2 && unit >= 0xdc00 && unit < 0xe000 && high) unit = 0x10000 + ((high - 0xd800) << 10) + (unit - 0xdc00);
    high = 0;
    append_utf8(out, unit > 0x10ffff ? 0xfffd : unit);
  }
  return out;
}

struct Entity {
  std::string text;  // the replacement text: the literal with its character references read
};

// A character reference "&#...;" at `at` (pointing at "&"): its code point and
// the position after it, or nullopt.
std::optional<std::pair<std::uint32_t, std::size_t>> char_reference(std::string_view s, std::size_t at) {
  if (s.compare(at, 2, "&#") != 0) return std::nullopt;
  std::size_t i = at + 2;
  const bool hex = i < s.size() && s[i] == 'x';
  if (hex) ++i;
  std::uint64_t value = 0;
  const std::size_t digits = i;
  for (; i < s.size() && s[i] != ';'; ++i) {
    const char c = s[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (value > 0x10ffff) value = 0x110000;
  }
  if (i >= s.size() || i == digits) return std::nullopt;
  return std::make_pair(static_cast<std::uint32_t>(value > 0x10ffff ? 0xfffd : value), i + 1);
}

// "&name;" at `at`: the name and the position after it, or nullopt.
std::optional<std::pair<std::string_view, std::size_t>> entity_reference(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  while (i < s.size() && is_name_char(s[i]) && s[i] != '#') ++i;
  if (i == at + 1 || i >= s.size() || s[i] != ';') return std::nullopt;
  return std::make_pair(s.substr(at + 1, i - at - 1), i + 1);
}

bool predefined(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// The document's prolog up to its root element: the DTD and its internal
// subset, read into the entities it declares.
class Prolog {
 public:
  explicit Prolog(std::string_view s) : s_(s) {}

  // False when the subset holds what is not unfolded here.
  bool read() {
    std::size_t p = 0;
    if (s_.compare(0, 3, "\xef\xbb\xbf") == 0) p = 3;
    while (true) {
      while (p < s_.size() && is_space(s_[p])) ++p;
      if (s_.compare(p, 2, "<?") == 0) {
        p = after(p, "?>");
      } else if (s_.compare(p, 4, "<!--") == 0) {
        p = after(p + 4, "-->");
      } else {
        break;
      }
      if (p == std::string_view::npos) return true;
    }
    if (s_.compare(p, 9, "<!DOCTYPE") != 0) return true;
    doctype_at = p;
    std::size_t q = p + 9;
    while (q < s_.size() && s_[q] != '[' && s_[q] != '>') {
      if (s_[q] == '"' || s_[q] == '\'') {
        const std::size_t close = s_.find(s_[q], q + 1);
        if (close == std::string_view::npos) return false;
        q = close;
      }
      ++q;
    }
    if (q >= s_.size()) return false;
    head_end = q;
    if (s_[q] == '>') {
      doctype_end = q + 1;
      return true;
    }
    has_subset = true;
    q = subset(q + 1);
    if (q == std::string_view::npos) return false;
    while (q < s_.size() && is_space(s_[q])) ++q;
    if (q >= s_.size() || s_[q] != '>') return false;
    doctype_end = q + 1;
    return true;
  }

  std::size_t doctype_at = std::string_view::npos, head_end = 0, doctype_end = 0;
  bool has_subset = false;
  std::map<std::string, Entity, std::less<>> entities;

 private:
  std::size_t after(std::size_t from, std::string_view end) const {
    const std::size_t at = s_.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
  }

  // The markup declaration at `p` up to its ">", quoted text skipped.
  std::size_t skip_declaration(std::size_t p) const {
    for (; p < s_.size(); ++p) {
      if (s_[p] == '"' || s_[p] == '\'') {
        p = s_.find(s_[p], p + 1);
        if (p == std::string_view::npos) return p;
      } else if (s_[p] == '>') {
        return p + 1;
      }
    }
    return std::string_view::npos;
  }

  // The internal subset from `p` to its "]"; the position after it, or npos.
  std::size_t subset(std::size_t p) {
    while (p != std::string_view::npos && p < s_.size()) {
      while (p < s_.size() && is_space(s_[p])) ++p;
      if (p >= s_.size()) break;
      if (s_[p] == ']') return p + 1;
      if (s_.compare(p, 4, "<!--") == 0) {
        p = after(p + 4, "-->");
      } else if (s_.compare(p, 2, "<?") == 0) {
        p = after(p, "?>");
      } else if (s_.compare(p, 8, "<!ENTITY") == 0) {
        p = entity(p + 8);
      } else if (s_.compare(p, 9, "<!ELEMENT") == 0 || s_.compare(p, 9, "<!ATTLIST") == 0 ||
                 s_.compare(p, 10, "<!NOTATION") == 0) {
        p = skip_declaration(p);
      } else {
        return std::string_view::npos;  // a parameter entity's reference, or what does not parse
      }
    }
    return std::string_view::npos;
  }

  // One entity declaration after "<!ENTITY"; internal general entities only.
  std::size_t entity(std::size_t p) {
    while (p < s_.size() && is_space(s_[p])) ++p;
    if (p >= s_.size() || s_[p] == '%') return std::string_view::npos;
    const std::size_t name_at = p;
    while (p < s_.size() && is_name_char(s_[p])) ++p;
    const std::string_view name = s_.substr(name_at, p - name_at);
    while (p < s_.size() && is_space(s_[p])) ++p;
    if (name.empty() || p >= s_.size() || (s_[p] != '"' && s_[p] != '\'')) return std::string_view::npos;  // external
    const std::size_t close = s_.find(s_[p], p + 1);
    if (close == std::string_view::npos) return close;
    const std::string_view literal = s_.substr(p + 1, close - p - 1);
    if (literal.find('%') != std::string_view::npos) return std::string_view::npos;
    p = close + 1;
    while (p < s_.size() && is_space(s_[p])) ++p;
    if (p >= s_.size() || s_[p] != '>') return std::string_view::npos;
    Entity e;
    for (std::size_t i = 0; i < literal.size(); ++i) {
      if (auto ref = char_reference(literal, i)) {
        append_utf8(e.text, ref->first);
        i = ref->second - 1;
      } else {
        e.text += literal[i];
      }
    }
    if (!predefined(name)) entities.emplace(std::string(name), std::move(e));  // the first declaration holds
    return p + 1;
  }

  std::string_view s_;
};

// Where the comment, character data or processing instruction at `i` ends
// (no reference in it is one), or 0 when none begins there.
std::size_t passage_end(std::string_view s, std::size_t i) {
  static constexpr std::pair<std::string_view, std::string_view> kPassages[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const auto& [open, close] : kPassages) {
    if (s.compare(i, open.size(), open) != 0) continue;
    const std::size_t end = s.find(close, i + open.size());
    return end == std::string_view::npos ? s.size() : end + close.size();
  }
  return 0;
}

// Writes the document's body with every reference to a declared entity
// replaced by its text, within a budget of added bytes.
class Unfolder {
 public:
  Unfolder(const Prolog& prolog, std::uint64_t budget) : prolog_(prolog), budget_(budget) {}

  bool body(std::string_view s, std::string& out) {
    enum { Text, Tag, Value } state = Text;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (state == Text && c == '<') {
        if (const std::size_t end = passage_end(s, i)) {
          out.append(s.substr(i, end - i));
          i = end - 1;
          continue;
        }
        state = Tag;
      } else if (state == Tag && (c == '"' || c == '\'')) {
        state = Value;
        quote = c;
      } else if (state == Tag && c == '>') {
        state = Text;
      } else if (state == Value && c == quote) {
        state = Tag;
      } else if (c == '&' && state != Tag) {
        if (auto ref = entity_reference(s, i); ref && prolog_.entities.count(ref->first)) {
          if (!expand(ref->first, state == Value, out, 0)) return false;
          i = ref->second - 1;
          continue;
        }
      }
      out += c;
    }
    return true;
  }

 private:
  bool expand(std::string_view name, bool in_value, std::string& out, int depth) {
    if (depth > 32 || active_.count(name)) return false;  // a loop
    const Entity& entity = prolog_.entities.find(name)->second;
    active_.insert(name);
    const std::string_view text = entity.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '&') {
        if (auto ref = entity_reference(text, i); ref && prolog_.entities.count(ref->first)) {
          if (!expand(ref->first, in_value, out, depth + 1)) return false;
          i = ref->second - 1;
          continue;
        }
      }
      if (in_value && (c == '"' || c == '\'' || c == '<')) {
        out += c == '"' ? "&#34;" : c == '\'' ? "&#39;" : "&#60;";
        added_ += 5;
      } else {
        out += c;
        ++added_;
      }
      if (added_ > budget_) return false;
    }
    active_.erase(name);
    return true;
  }

  const Prolog& prolog_;
  std::uint64_t budget_;
  std::uint64_t added_ = 0;
  std::set<std::string_view, std::less<>> active_;
};

// --- the markup after unfolding --------------------------------------------

struct Attribute {
  std::string_view name;  // without its prefix
  std::string value;      // with its references read
};

struct Tag {
  std::string_view name;  // without its prefix
  bool end = false, empty = false;
  std::vector<Attribute> attributes;
  const std::string* get(std::string_view key) const {
    for (const Attribute& a : attributes) {
      if (a.name == key) return &a.value;
    }
    return nullptr;
  }
};

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string read_value(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&') {
      if (auto ref = char_reference(raw, i)) {
        append_utf8(out, ref->first);
        i = ref->second - 1;
        continue;
      }
      if (auto ref = entity_reference(raw, i); ref && predefined(ref->first)) {
        const std::string_view n = ref->first;
        out += n == "lt" ? '<' : n == "gt" ? '>' : n == "amp" ? '&' : n == "apos" ? '\'' : '"';
        i = ref->second - 1;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// The rest of a tag from `p` up to its ">" (quoted values skipped over).
std::string_view tag_text(std::string_view s, std::size_t p) {
  const std::size_t from = p;
  while (p < s.size() && s[p] != '>') {
    if (s[p] == '"' || s[p] == '\'') {
      const std::size_t close = s.find(s[p], p + 1);
      p = close == std::string_view::npos ? s.size() : close + 1;
    } else {
      ++p;
    }
  }
  return s.substr(from, p - from);
}

// Calls `visit` with every start and end tag of the document, in order; the
// attributes of those that may hold a filter or an address.
template <typename Visit>
void each_tag(std::string_view s, Visit visit) {
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (s.compare(i, 4, "<!--") == 0) {
      i = s.find("-->", i + 4);
      if (i == std::string_view::npos) return;
      continue;
    }
    if (s.compare(i, 9, "<![CDATA[") == 0) {
      i = s.find("]]>", i + 9);
      if (i == std::string_view::npos) return;
      continue;
    }
    if (s.compare(i, 2, "<?") == 0 || s.compare(i, 2, "<!") == 0) {
      i = s.find('>', i + 2);
      if (i == std::string_view::npos) return;
      continue;
    }
    Tag tag;
    std::size_t p = i + 1;
    if (p < s.size() && s[p] == '/') {
      tag.end = true;
      ++p;
    }
    const std::size_t name_at = p;
    while (p < s.size() && is_name_char(s[p])) ++p;
    tag.name = local_name(s.substr(name_at, p - name_at));
    // Most tags (paths, groups) matter only as the end of a filter: their
    // attributes are read only where a filter or an address may lie.
    const bool wanted = tag.name == "filter" || tag.name.substr(0, 2) == "fe" || tag_text(s, p).find("href") != std::string_view::npos;
    if (!wanted) {
      const std::size_t end = p + tag_text(s, p).size();
      tag.empty = end > p && s[end - 1] == '/';
      i = end;
      if (!tag.name.empty()) visit(tag);
      continue;
    }
    while (p < s.size() && s[p] != '>') {
      if (is_space(s[p])) {
        ++p;
        continue;
      }
      if (s[p] == '/') {
        tag.empty = true;
        ++p;
        continue;
      }
      const std::size_t key_at = p;
      while (p < s.size() && is_name_char(s[p])) ++p;
      if (p == key_at) {
        ++p;
        continue;
      }
      Attribute a{local_name(s.substr(key_at, p - key_at)), {}};
      while (p < s.size() && is_space(s[p])) ++p;
      if (p < s.size() && s[p] == '=') {
        ++p;
        while (p < s.size() && is_space(s[p])) ++p;
        if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
          std::size_t close = s.find(s[p], p + 1);
          if (close == std::string_view::npos) close = s.size();
          a.value = read_value(s.substr(p + 1, close - p - 1));
          p = close + 1;
        }
      }
      tag.attributes.push_back(std::move(a));
    }
    i = p;
    if (!tag.name.empty()) visit(tag);
  }
}

double number(const std::string* value, double fallback) {
  if (!value) return fallback;
  char* end = nullptr;
  const double v = std::strtod(value->c_str(), &end);
  return end == value->c_str() || !std::isfinite(v) ? fallback : v;
}

// Steps a filter primitive takes for each pixel of its region, in units of
// one pass over the region: measured in the web view, a turbulence octave, a
// kernel element of a convolution and a simple pass (a blend, an offset) each
// cost about the same; blurs, morphology and lighting a few passes.
double primitive_cost(const Tag& tag) {
  const std::string_view n = tag.name;
  if (n == "feTurbulence") return std::max(1.0, number(tag.get("numOctaves"), 1));
  if (n == "feConvolveMatrix") {
    const std::string* order = tag.get("order");
    double x = 3, y = 3;
    if (order) {
      char* end = nullptr;
      x = std::strtod(order->c_str(), &end);
      y = end && *end ? std::strtod(end, nullptr) : x;
      if (!std::isfinite(x) || x < 1) x = 1;
      if (!std::isfinite(y) || y < 1) y = x;
    }
    return x * y;
  }
  if (n == "feGaussianBlur" || n == "feMorphology" || n == "feDiffuseLighting" || n == "feSpecularLighting" ||
      n == "feDropShadow")
    return 4;
  static const std::set<std::string_view> kSimple = {"feBlend",      "feColorMatrix", "feComponentTransfer", "feComposite",
                                                     "feDisplacementMap", "feFlood", "feImage", "feMerge", "feOffset",
                                                     "feTile"};
  return kSimple.count(n) ? 1 : 0;
}

// "url(#id)" references anywhere in the text, counted by id.
std::map<std::string, int, std::less<>> filter_uses(std::string_view s) {
  std::map<std::string, int, std::less<>> uses;
  std::size_t i = 0;
  while ((i = s.find("url(", i)) != std::string_view::npos) {
    std::size_t p = i + 4;
    while (p < s.size() && (is_space(s[p]) || s[p] == '"' || s[p] == '\'')) ++p;
    i = p;
    if (p >= s.size() || s[p] != '#') continue;
    const std::size_t id_at = ++p;
    while (p < s.size() && s[p] != ')' && s[p] != '"' && s[p] != '\'' && !is_space(s[p])) ++p;
    ++uses[std::string(s.substr(id_at, p - id_at))];
  }
  return uses;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// The bytes of a data: address ("data:image/png;base64,...").
std::optional<std::string> data_bytes(std::string_view url, bool& svg) {
  std::size_t p = 0;
  while (p < url.size() && is_space(url[p])) ++p;
  url.remove_prefix(p);
  if (url.size() < 5) return std::nullopt;
  std::string head(url.substr(0, 5));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (head != "data:") return std::nullopt;
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string meta(url.substr(5, comma - 5));
  std::transform(meta.begin(), meta.end(), meta.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  svg = meta.find("svg") != std::string::npos;
  const std::string_view data = url.substr(comma + 1);
  std::string out;
  if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0) {
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : data) {
      const int v = base64_value(c);
      if (v < 0) continue;
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out += static_cast<char>((bits >> count) & 0xff);
      }
    }
  } else {
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i] == '%' && i + 2 < data.size() && std::isxdigit(static_cast<unsigned char>(data[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(data[i + 2]))) {
        out += static_cast<char>(std::stoi(std::string(data.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += data[i];
      }
    }
  }
  return out;
}

Svg read_svg_at(std::string_view text, std::uint64_t max_unfolded, int depth) {
  Svg facts;
  std::optional<std::string> wide = as_utf8(text);
  const std::string_view s = wide ? std::string_view(*wide) : text;

  // Every document the web view takes for SVG begins with markup; one that
  // does not here is in an encoding its markup cannot be read in.
  std::size_t first = s.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  while (first < s.size() && is_space(s[first])) ++first;
  if (first < s.size() && s[first] != '<') {
    facts.unread = true;
    return facts;
  }

  Prolog prolog(s);
  const bool read = prolog.read();
  facts.declares_entities = !read || !prolog.entities.empty();
  std::string_view markup = s;
  if (!read) {
    facts.entities_refused = true;
  } else if (!prolog.entities.empty()) {
    std::string out(s.substr(0, prolog.doctype_at));
    std::string_view head = s.substr(prolog.doctype_at, prolog.head_end - prolog.doctype_at);
    while (!head.empty() && is_space(head.back())) head.remove_suffix(1);
    out.append(head).append(">");
    Unfolder unfolder(prolog, max_unfolded);
    // The unfolded text is written in UTF-8, whatever the document's own
    // encoding was: a UTF-16 document's entities are not unfolded here.
    if (wide || !unfolder.body(s.substr(prolog.doctype_end), out)) {
      facts.entities_refused = true;
    } else {
      facts.unfolded = std::move(out);
      markup = *facts.unfolded;
    }
  }

  // Filters: the steps per pixel of each, by id, and how often each is used.
  std::map<std::string, double, std::less<>> costs;
  std::optional<std::pair<std::string, double>> open;
  each_tag(markup, [&](const Tag& tag) {
    if (tag.name == "filter") {
      if (tag.end) {
        if (open) costs.emplace(open->first, open->second);
        open.reset();
      } else if (!tag.empty) {
        const std::string* id = tag.get("id");
        open = std::make_pair(id ? *id : std::string(), 0.0);
      }
      return;
    }
    if (open && !tag.end) open->second += primitive_cost(tag);
    if (tag.end || depth >= 3) return;
    const std::string* href = tag.get("href");
    bool svg = false;
    if (!href) return;
    if (auto bytes = data_bytes(*href, svg)) {
      if (svg) {
        const Svg inner = read_svg_at(*bytes, 0, depth + 1);
        facts.entities_refused = facts.entities_refused || inner.declares_entities;
        facts.declares_entities = facts.declares_entities || inner.declares_entities;
        facts.filter_cost = std::max(facts.filter_cost, inner.filter_cost);
        facts.filter_total += inner.filter_total;
        if (inner.largest_embedded.pixels() > facts.largest_embedded.pixels()) facts.largest_embedded = inner.largest_embedded;
      } else {
        const Raster inside = read_raster(*bytes);
        if (inside.pixels() > facts.largest_embedded.pixels()) facts.largest_embedded = inside;
      }
    }
  });
  double most = 0, total = 0;
  const auto uses = filter_uses(markup);
  for (const auto& [id, cost] : costs) {
    const auto used = uses.find(id);
    if (used == uses.end() || id.empty()) continue;
    most = std::max(most, cost);
    total += cost * used->second;
  }
  facts.filter_cost = std::max(facts.filter_cost, most);
  facts.filter_total += total;
  return facts;
}

}  // namespace

Raster read_raster(const ReadAt& read) {
  Bytes b(read);
  if (starts_with(b, 0, kPngSignature)) return png(b);
  if (b.u8(0) == 0xff && b.u8(1) == 0xd8 && b.u8(2) == 0xff) return jpeg(b);
  if (starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a")) return gif(b);
  if (starts_with(b, 0, "RIFF") && b.text(8, 4) == "WEBP") return webp(b);
  if (starts_with(b, 0, "BM")) return bmp_info(b, 14, false);
  if (b.has(0, 6) && b.u8(0) == 0 && b.u8(1) == 0 && (b.u8(2) == 1 || b.u8(2) == 2) && b.u8(3) == 0 && b.le16(4) > 0) return ico(b);
  if (is_avif(b)) return avif(b);
  return {};
}

Raster read_raster(std::string_view bytes) {
  const ReadAt read = [bytes](std::uint64_t offset, std::size_t length) {
    if (offset >= bytes.size()) return std::string();
    return std::string(bytes.substr(static_cast<std::size_t>(offset), length));
  };
  return read_raster(read);
}

Svg read_svg(std::string_view text, std::uint64_t max_unfolded_bytes) { return read_svg_at(text, max_unfolded_bytes, 0); }

Verdict judge(const ReadAt& read, std::uint64_t size, bool svg, const PictureBounds& bounds) {
  Verdict verdict;
  if (svg) {
    if (size > bounds.max_svg_bytes) {
      verdict.refusal = Refusal{Reason::Unread};
      return verdict;
    }
    Svg facts = read_svg(read(0, static_cast<std::size_t>(size)), bounds.max_svg_entity_bytes);
    if (facts.unread) {
      verdict.refusal = Refusal{Reason::Unread};
    } else if (facts.entities_refused) {
      verdict.refusal = Refusal{Reason::Entities};
    } else if (facts.filter_cost > bounds.max_svg_filter_cost || facts.filter_total > bounds.max_svg_filter_total) {
      verdict.refusal = Refusal{Reason::Filters};
    } else if (facts.largest_embedded.pixels() > bounds.max_pixels) {
      verdict.refusal = Refusal{Reason::Pixels, facts.largest_embedded.width, facts.largest_embedded.height};
    } else {
      verdict.replacement = std::move(facts.unfolded);
    }
    return verdict;
  }
  const Raster raster = read_raster(read);
  if (raster.pixels() > bounds.max_pixels) verdict.refusal = Refusal{Reason::Pixels, raster.width, raster.height};
  return verdict;
}

std::string_view reason_word(Reason reason) {
  switch (reason) {
    case Reason::Pixels: return "pixels";
    case Reason::Entities: return "entities";
    case Reason::Filters: return "filters";
    case Reason::Unread: return "unread";
  }
  return "pixels";
}

}  // namespace fw::pictures
