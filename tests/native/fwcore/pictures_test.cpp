// Reading what a picture asks of the web view from its header and markup
// alone: the declared size of each raster format the web view decodes (cut
// short, lying and padded headers included), an SVG's entities unfolded or
// refused and its filters costed, and the local-file service's answer for a
// picture past a bound.
#include <fw/localfile.hpp>
#include <fwcore/pictures.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using fw::pictures::Format;
using fw::pictures::Reason;

namespace {

// Writes the four bytes most significant first, as PNG chunks and ISO media boxes store them;
// be32(13) gives 00 00 00 0D, the length of the PNG header chunk's body.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// Two bytes, high first, for JPEG segment lengths and frame sizes. Only the low 16 bits of v are
// kept, so callers pass values under 65536.
std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Two bytes, low first, for the GIF, bitmap, icon and WebP fields.
std::string le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Three little-endian bytes, the width of the extended WebP canvas fields; only the low 24 bits of
// v are kept.
std::string le24(std::uint32_t v) { return le16(v) + static_cast<char>(v >> 16); }
// Four little-endian bytes, built from two le16 halves.
std::string le32(std::uint32_t v) { return le16(v) + le16(v >> 16); }

// The length is passed so the string holds exactly these eight bytes; the cut-short PNG case uses
// this signature alone and expects the format with a 0 × 0 size.
const std::string kPng("\x89PNG\r\n\x1a\n", 8);

// The signature and header chunk of a PNG (the checksum is not read).
std::string png(std::uint32_t w, std::uint32_t h) {
  // The header chunk's body is 13 bytes: four each for width and height, then five one-byte
  // fields. Signature, length and type put the width at byte 16 and the height at byte 20.
  return kPng + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5) + be32(0);
}

// A JPEG's start, an EXIF segment holding a thumbnail's frame header of its
// own, `padding` bytes of colour profile in segments of 60000, then the
// picture's frame header (`marker`).
std::string jpeg(std::uint32_t w, std::uint32_t h, std::size_t padding = 0, unsigned char marker = 0xc0) {
  // The thumbnail's frame claims 60000 × 60000 but lies inside the EXIF segment's body. A reader
  // that skips each segment by its length never meets it; one that scans for the first frame
  // marker would report the thumbnail. Length 11 covers the length field, precision, height, width
  // and one three-byte component.
  std::string thumbnail = std::string("\xff\xc0", 2) + be16(11) + "\x08" + be16(60000) + be16(60000) + std::string("\x01\x11\0", 3);
  std::string exif = "Exif" + std::string(2, '\0') + thumbnail;
  std::string out = std::string("\xff\xd8", 2);
  // A segment's length counts its own two length bytes, hence the + 2.
  out += std::string("\xff\xe1", 2) + be16(static_cast<std::uint32_t>(exif.size() + 2)) + exif;
  // A segment length is 16 bits, so padding is split into parts of at most 60000; 200 KB (204800
  // bytes) becomes three segments of 60000 and one of 24800.
  for (std::size_t left = padding; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 60000);
    out += std::string("\xff\xe2", 2) + be16(static_cast<std::uint32_t>(n + 2)) + std::string(n, 'p');
    left -= n;
  }
  out += std::string("\xff\xc4", 2) + be16(4) + "ab";  // a table before the frame
  // The frame header stores height before width. The marker is 0xc0 by default, and the 0xc2 case
  // checks that more than one frame marker is accepted.
  out += std::string("\xff", 1) + static_cast<char>(marker) + be16(11) + "\x08" + be16(h) + be16(w) + std::string("\x01\x11\0", 3);
  // A start-of-scan segment with an empty body ends the header; no image data follows.
  out += std::string("\xff\xda", 2) + be16(2);
  return out;
}

// A logical screen of one size and a first image descriptor of another: the cases expect the
// screen when the frame fits inside it, and the frame when it is larger.
std::string gif(std::uint32_t screen_w, std::uint32_t screen_h, std::uint32_t frame_w, std::uint32_t frame_h) {
  // The packed byte announces a global colour table, which the reader must step over before it can
  // reach the comment extension and the image descriptor.
  std::string out = "GIF89a" + le16(screen_w) + le16(screen_h) + "\x81" + std::string(2, '\0');
  out += std::string(12, '\0');                                  // a global table of 4 colours
  out += std::string("\x21\xfe\x03xyz\x00", 7);                   // a comment
  // The image descriptor: separator byte, left and top (both zero), width, height and a flag byte.
  out += "\x2c" + le16(0) + le16(0) + le16(frame_w) + le16(frame_h) + std::string(1, '\0');
  return out;
}

// The RIFF size counts the "WEBP" tag plus the chunk, hence 4 + chunk.size().
std::string riff(const std::string& chunk) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk; }

// A 14-byte file header and a 40-byte info header, so the pixel offset is 54. Width and height are
// cast to unsigned to write their two's-complement bytes; bmp(20000, -20000) must read back as
// 20000 × 20000.
std::string bmp(std::int32_t w, std::int32_t h) {
  return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<std::uint32_t>(w)) + le32(static_cast<std::uint32_t>(h)) +
         std::string(28, '\0');
}

// An icon whose one directory entry says 16 × 16 and whose picture is `inside`.
std::string ico(const std::string& inside) {
  // Six bytes of icon header with a count of one, then a 16-byte directory entry whose first two
  // bytes give 16 × 16, the data size, and offset 22 (6 + 16) where `inside` starts. The cases
  // expect the size of the embedded picture, not of the entry; an embedded bitmap's height of 96
  // counts colour rows plus mask rows and reads as 48.
  return std::string("\0\0\1\0", 4) + le16(1) + "\x10\x10" + std::string(6, '\0') + le32(static_cast<std::uint32_t>(inside.size())) +
         le32(22) + inside;
}

// An ISO media box: a 32-bit size that includes its own eight-byte header, then the four-character
// type and the body.
std::string box(const std::string& type, const std::string& body) { return be32(static_cast<std::uint32_t>(8 + body.size())) + type + body; }

std::string avif(std::uint32_t w, std::uint32_t h) {
  // Each ispe body is four bytes of version and flags, then width and height. A 64 × 64 extent
  // comes before the real one, so the reader must keep the largest rather than the first.
  const std::string ispe = box("ispe", std::string(4, '\0') + be32(w) + be32(h));
  const std::string small = box("ispe", std::string(4, '\0') + be32(64) + be32(64));
  // meta is a full box, so four bytes of version and flags precede its children; the hdlr body is
  // filler of a valid length that the reader must skip to reach iprp.
  return box("ftyp", "mif1" + be32(0) + "mif1avif") + box("meta", std::string(4, '\0') + box("hdlr", std::string(20, 'h')) +
                                                                      box("iprp", box("ipco", small + ispe)));
}

// Standard base64 with '=' padding, for data: addresses. A final lone byte gives two characters
// and "=="; a final two bytes give three characters and "=".
std::string base64(const std::string& bytes) {
  static const char* kTable = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kTable[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kTable[v & 63] : '=';
  }
  return out;
}

// Entities ten times the one before, `levels` deep, the last used once.
std::string entity_svg(int levels) {
  // Entity a is 50 characters and each later one holds ten references to the one before, so the
  // last unfolds to 50 × 10^(levels − 1) bytes: 500 for two levels, 500000 for five and 5000000
  // for six, against a 65536-byte bound.
  std::string dtd = "<!ENTITY a \"" + std::string(50, 'A') + "\">";
  for (int i = 1; i < levels; ++i) {
    std::string ten;
    // Level i is named by the letter 'a' + i and refers to 'a' + i − 1, so levels must stay within
    // the alphabet.
    for (int k = 0; k < 10; ++k) ten += std::string("&") + static_cast<char>('a' + i - 1) + ";";
    dtd += std::string("<!ENTITY ") + static_cast<char>('a' + i) + " \"" + ten + "\">";
  }
  return "<?xml version=\"1.0\"?><!DOCTYPE svg [" + dtd + "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>&" +
         std::string(1, static_cast<char>('a' + levels - 1)) + ";</text></svg>";
}

std::string filtered_svg(const std::string& primitives, int uses = 1) {
  std::string shapes;
  // Each use is a full-size rect pointing at filter f, so the filter's total is its cost times
  // `uses`.
  for (int i = 0; i < uses; ++i) shapes += "<rect width=\"100%\" height=\"100%\" filter=\"url(#f)\"/>";
  // The root declares 16000 × 16000, which is 256000000 pixels and above the pixel bound. Yet the
  // filter cases at their bounds expect no refusal, so the root's declared size is not weighed as
  // a raster.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16000\" height=\"16000\"><filter id=\"f\">" + primitives + "</filter>" +
         shapes + "</svg>";
}

// 65536 bytes: the unfold bound, given straight to read_svg and also passed through bounds().
constexpr std::uint64_t kUnfold = 64 << 10;

// Bounds shared by judge() and the local-file fixture. 7500 × 10000 is exactly 75000000 pixels and
// passes, 7500 × 10001 is 75007500 and is refused, and 8660² is 74995600. Ten octaves used 64
// times make 640, the total's bound; 65 uses make 650.
fw::PictureBounds bounds() {
  fw::PictureBounds b;
  b.max_pixels = 75'000'000;
  // 1048576 bytes; the long SVG case holds that many spaces plus its two tags, 11 bytes past it.
  b.max_svg_bytes = 1 << 20;
  b.max_svg_entity_bytes = kUnfold;
  b.max_svg_filter_cost = 64;
  b.max_svg_filter_total = 640;
  return b;
}

fw::pictures::Verdict judge(const std::string& bytes, bool svg) {
  // Reads come out of the in-memory bytes. An offset at or past the end gives an empty string, and
  // substr shortens a read that runs over the end. The lambda captures `bytes` by reference, so it
  // is valid only during this call.
  const fw::pictures::ReadAt read = [&bytes](std::uint64_t offset, std::size_t length) {
    return offset >= bytes.size() ? std::string() : bytes.substr(offset, length);
  };
  return fw::pictures::judge(read, bytes.size(), svg, bounds());
}

}  // namespace

// WebP sizes follow each format's coding. The extended canvas stores width and height minus one in
// 24 bits (19999 reads as 20000). The lossless frame packs 14-bit fields minus one (16383 and 99
// read as 16384 and 100). The lossy frame's 14-bit fields are taken as written. A file cut short
// keeps its format but reports 0 × 0.
TEST(RasterHeaders, DeclareTheSizeADecoderMakesRoomFor) {
  struct Case {
    std::string what;
    std::string bytes;
    Format format;
    std::uint64_t width, height;
  } cases[] = {
      {"a PNG's header", png(20000, 20000), Format::Png, 20000, 20000},
      {"a PNG cut short after its signature", kPng, Format::Png, 0, 0},
      {"a JPEG's frame after a thumbnail's inside its EXIF segment", jpeg(7016, 9921), Format::Jpeg, 7016, 9921},
      {"a progressive JPEG's frame", jpeg(640, 480, 0, 0xc2), Format::Jpeg, 640, 480},
      {"a JPEG frame after 200 KB of EXIF", jpeg(12000, 9000, 200 * 1024), Format::Jpeg, 12000, 9000},
      {"a JPEG cut short inside its frame header", jpeg(640, 480).substr(0, 34), Format::Jpeg, 0, 0},
      {"a GIF's screen", gif(300, 200, 10, 10), Format::Gif, 300, 200},
      {"a GIF whose first frame is larger than its screen", gif(1, 1, 30000, 20000), Format::Gif, 30000, 20000},
      {"a GIF cut short in its header", std::string("GIF89a\x10", 7), Format::Gif, 0, 0},
      {"an extended WebP's canvas", riff("VP8X" + le32(10) + std::string(4, '\0') + le24(19999) + le24(9999)), Format::WebP, 20000, 10000},
      {"a lossy WebP's frame", riff("VP8 " + le32(10) + std::string("\0\0\0\x9d\x01\x2a", 6) + le16(16383) + le16(300)), Format::WebP, 16383, 300},
      {"a lossless WebP's frame", riff("VP8L" + le32(5) + "\x2f" + le32((16383u) | (99u << 14))), Format::WebP, 16384, 100},
      {"a bitmap drawn top-down (negative height)", bmp(20000, -20000), Format::Bmp, 20000, 20000},
      {"an icon whose entry says 16 × 16 and holds a 20000² PNG", ico(png(20000, 20000)), Format::Ico, 20000, 20000},
      {"an icon's bitmap, its mask's rows not counted", ico(le32(40) + le32(48) + le32(96) + std::string(28, '\0')), Format::Ico, 48, 48},
      {"an AVIF's largest spatial extent", avif(30000, 20000), Format::Avif, 30000, 20000},
      {"a PDF", "%PDF-1.4\n", Format::None, 0, 0},
      {"nothing", "", Format::None, 0, 0},
  };
  for (const Case& c : cases) {
    const fw::pictures::Raster r = fw::pictures::read_raster(c.bytes);
    EXPECT_EQ(r.format, c.format) << c.what;
    EXPECT_EQ(r.width, c.width) << c.what;
    EXPECT_EQ(r.height, c.height) << c.what;
  }
}

// The unfolded text drops the internal subset from the DOCTYPE and replaces references in elements
// and attributes, but leaves comments and &amp; alone. Inside an attribute value, quotes and
// less-than signs are written back as character references. Parameter, external and circular
// entities, and a subset that does not parse, are refused outright.
TEST(SvgEntities, UnfoldWithinTheBoundAndAreRefusedPastIt) {
  struct Case {
    std::string what;
    std::string svg;
    bool declares, refused;
    std::string unfolded;  // when neither refused nor empty
  } cases[] = {
      {"no DTD", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, false, ""},
      {"a DTD without a subset", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\"><svg/>", false, false, ""},
      {"a drawing program's namespaces",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" \"svg10.dtd\" [\n"
       "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n]>\n"
       "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\"><!-- &ns_svg; --><text>&amp;&ns_svg;</text></svg>",
       true, false,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" \"svg10.dtd\">\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><!-- &ns_svg; -->"
       "<text>&amp;http://www.w3.org/2000/svg</text></svg>"},
      {"markup, quotes and character references in an entity",
       "<!DOCTYPE svg [<!ENTITY q 'say \"&#60;hi&#62;\"'><!ENTITY t \"<tspan>&q;</tspan>\">]><svg><text title=\"&q;\">&t;</text></svg>",
       true, false,
       "<!DOCTYPE svg><svg><text title=\"say &#34;&#60;hi>&#34;\"><tspan>say \"<hi>\"</tspan></text></svg>"},
      {"five levels unfolding to 500 KB", entity_svg(5), true, true, ""},
      {"six levels unfolding to 5 MB", entity_svg(6), true, true, ""},
      {"a parameter entity", "<!DOCTYPE svg [<!ENTITY % p \"x\"> %p;]><svg/>", true, true, ""},
      {"an external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><svg>&e;</svg>", true, true, ""},
      {"entities that refer to each other", "<!DOCTYPE svg [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><svg>&a;</svg>", true, true, ""},
      {"a subset that does not parse", "<!DOCTYPE svg [<!ENTITY a \"x\" junk]><svg/>", true, true, ""},
  };
  for (const Case& c : cases) {
    const fw::pictures::Svg facts = fw::pictures::read_svg(c.svg, kUnfold);
    EXPECT_EQ(facts.declares_entities, c.declares) << c.what;
    EXPECT_EQ(facts.entities_refused, c.refused) << c.what;
    // unfolded is empty when nothing was declared or the entities were refused, so value_or("")
    // compares both cases as the empty string.
    EXPECT_EQ(facts.unfolded.value_or(""), c.unfolded) << c.what;
  }
}

TEST(SvgEntities, InAWideEncodingAreRefusedAndMarkupInNoneReadIsUnread) {
  const std::string text = entity_svg(2);
  std::string wide = "\xff\xfe";
  // A little-endian UTF-16 order mark, then each ASCII character followed by a zero byte; in this
  // encoding the entities are refused instead of unfolded.
  for (char c : text) wide += std::string{c, '\0'};
  EXPECT_TRUE(fw::pictures::read_svg(wide, kUnfold).entities_refused);
  // Bytes that read as no markup are marked unread, while whitespace before the root does not make
  // a document unread.
  EXPECT_TRUE(fw::pictures::read_svg("\x4c\x6f\xa7\x94", kUnfold).unread);
  EXPECT_FALSE(fw::pictures::read_svg(" \n<svg/>", kUnfold).unread);
}

// filter_cost is the costliest single filter, and filter_total sums each used filter's cost over
// every element that uses it. A convolution costs order squared (20 gives 400) and a turbulence
// its octave count, even when written as character references. An unused filter costs nothing, a
// url() in a style sheet with spaces and quotes counts as a use, and an svg: prefix on a primitive
// is still recognised.
TEST(SvgFilters, CostTheirPassesOverEveryUse) {
  struct Case {
    std::string what;
    std::string svg;
    double most, total;
  } cases[] = {
      {"a turbulence of 1000 octaves", filtered_svg("<feTurbulence baseFrequency=\"0.01\" numOctaves=\"1000\"/>"), 1000, 1000},
      {"octaves written as character references", filtered_svg("<feTurbulence numOctaves=\"&#49;&#48;&#48;\"/>"), 100, 100},
      {"a 20 × 20 convolution", filtered_svg("<feConvolveMatrix order=\"20\"/>"), 400, 400},
      {"a drop shadow", filtered_svg("<feGaussianBlur stdDeviation=\"2\"/><feOffset dx=\"2\"/><feMerge><feMergeNode/></feMerge>"), 6, 6},
      {"one filter of 10 octaves used a hundred times", filtered_svg("<svg:feTurbulence numOctaves=\"10\"/>", 100), 10, 1000},
      {"a filter nobody uses", "<svg><filter id=\"f\"><feTurbulence numOctaves=\"1000\"/></filter></svg>", 0, 0},
      {"a filter used from a style sheet", "<svg><style>.a{filter:url( '#f' )}</style><filter id=\"f\"><feTurbulence numOctaves=\"80\"/></filter></svg>", 80, 80},
  };
  for (const Case& c : cases) {
    const fw::pictures::Svg facts = fw::pictures::read_svg(c.svg, kUnfold);
    EXPECT_DOUBLE_EQ(facts.filter_cost, c.most) << c.what;
    EXPECT_DOUBLE_EQ(facts.filter_total, c.total) << c.what;
  }
}

// Text written into a data: address, its markup and quotes percent-encoded.
std::string percent_encoded(const std::string& text) {
  // Each of < > # " % becomes % and two upper-case hex digits, so < (0x3C) becomes %3C; every
  // other character is copied.
  std::string out;
  for (char c : text) {
    if (c == '<' || c == '>' || c == '#' || c == '"' || c == '%') {
      static const char* kHex = "0123456789ABCDEF";
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The base64 PNG is read for its declared size. The percent-encoded SVG in xlink:href is decoded
// and read in turn, so its filter's 500 octaves count toward the outer document's filter cost.
TEST(SvgPictures, InsideADataAddressAreRead) {
  const std::string inner = percent_encoded(
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><filter id=\"g\"><feTurbulence numOctaves=\"500\"/></filter>"
      "<rect filter=\"url(#g)\"/></svg>");
  const fw::pictures::Svg facts = fw::pictures::read_svg(
      "<svg><image href=\"data:image/png;base64," + base64(png(20000, 20000)) + "\"/>"
      "<image xlink:href=\"data:image/svg+xml;utf8," + inner + "\"/></svg>", kUnfold);
  EXPECT_EQ(facts.largest_embedded.width, 20000u);
  EXPECT_EQ(facts.largest_embedded.height, 20000u);
  EXPECT_DOUBLE_EQ(facts.filter_cost, 500);
}

// The cases sit on each side of each bound. The text file has no picture format, so it gets no
// refusal.
TEST(PictureVerdicts, RefuseUnderAtAndOverEachBound) {
  struct Case {
    std::string what;
    std::string bytes;
    bool svg;
    std::optional<Reason> reason;
  } cases[] = {
      {"a picture under the pixel bound", png(8660, 8660), false, std::nullopt},
      {"a picture at the pixel bound", png(7500, 10000), false, std::nullopt},
      {"a picture one row over the pixel bound", png(7500, 10001), false, Reason::Pixels},
      {"a filter at its bound", filtered_svg("<feTurbulence numOctaves=\"64\"/>"), true, std::nullopt},
      {"a filter over its bound", filtered_svg("<feTurbulence numOctaves=\"65\"/>"), true, Reason::Filters},
      {"uses at the total's bound", filtered_svg("<feTurbulence numOctaves=\"10\"/>", 64), true, std::nullopt},
      {"uses over the total's bound", filtered_svg("<feTurbulence numOctaves=\"10\"/>", 65), true, Reason::Filters},
      {"entities unfolding past their bound", entity_svg(6), true, Reason::Entities},
      {"an SVG holding a picture over the pixel bound",
       "<svg><image href=\"data:image/png;base64," + base64(png(20000, 20000)) + "\"/></svg>", true, Reason::Pixels},
      {"an SVG longer than can be read through", "<svg>" + std::string(1 << 20, ' ') + "</svg>", true, Reason::Unread},
      {"a text file is no picture", std::string(100, 'x'), false, std::nullopt},
  };
  for (const Case& c : cases) {
    const fw::pictures::Verdict v = judge(c.bytes, c.svg);
    // ASSERT ends the test when expected and actual presence differ, so refusal is never
    // dereferenced when it is empty.
    ASSERT_EQ(v.refusal.has_value(), c.reason.has_value()) << c.what;
    if (c.reason) {
      EXPECT_EQ(v.refusal->reason, *c.reason) << c.what;
    }
  }
  // A refusal also carries the declared width and height, which the local-file service reports as
  // X-Picture-Size.
  const fw::pictures::Verdict big = judge(png(20000, 20000), false);
  ASSERT_TRUE(big.refusal);
  EXPECT_EQ(big.refusal->width, 20000u);
  EXPECT_EQ(big.refusal->height, 20000u);
}

// The local-file service over real files: a refused picture's answer says
// why, and an SVG whose entities unfold is served unfolded.
class PictureAnswers : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's with a unique name and creates the folder. canonical then resolves
  // it, so request paths are built from the resolved folder.
  void SetUp() override {
    std::string templ = "/tmp/tovrin-pictures-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = fs::canonical(templ);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The ofstream is a temporary, so the file is closed and flushed before serve reads it. The
  // scope allows every path and applies the same bounds as judge().
  fw::localfile::Response get(const std::string& name, const std::string& bytes, const std::string& method = "GET") {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    fw::LocalFileScope scope;
    scope.enabled = true;
    scope.allow = {"**"};
    scope.pictures = bounds();
    fw::localfile::Request request;
    request.method = method;
    request.path = (root_ / name).string();
    return fw::localfile::serve(request, scope, "tovrin://localhost");
  }

  fs::path root_;
};

// Both methods answer 422 with an empty body and name the reason and the size as WxH. The reason
// header is also listed in Access-Control-Expose-Headers, which lets page scripts read it.
TEST_F(PictureAnswers, SayWhyAPictureIsRefused) {
  for (const std::string method : {"GET", "HEAD"}) {
    const auto r = get("huge.png", png(20000, 20000), method);
    EXPECT_EQ(r.status, 422) << method;
    EXPECT_EQ(r.header("X-Picture-Refused"), "pixels") << method;
    EXPECT_EQ(r.header("X-Picture-Size"), "20000x20000") << method;
    EXPECT_NE(r.header("Access-Control-Expose-Headers")->find("X-Picture-Refused"), std::string::npos);
    EXPECT_EQ(r.body_text(), "");
  }
  // The web view takes a document as SVG by its type: the same bytes under
  // another name are refused for its pixels all the same, by their header.
  EXPECT_EQ(get("entities.svg", entity_svg(6)).header("X-Picture-Refused"), "entities");
  // A raster is judged by its header, so the .txt ending does not let it through. An SVG is judged
  // only under an SVG name, so the same entities in a .txt file come back whole with 200.
  EXPECT_EQ(get("logo.png.txt", png(20000, 20000)).status, 422);
  const auto text = get("entities.txt", entity_svg(6));
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body_text(), entity_svg(6));
}

// Content-Length follows the unfolded body, not the file's size on disk. A PNG within bounds is
// served byte for byte, trailing bytes included.
TEST_F(PictureAnswers, ServeUnfoldedEntitiesAndOtherPicturesAsTheyStand) {
  const auto unfolded = get("logo.svg", "<!DOCTYPE svg [<!ENTITY ns \"http://www.w3.org/2000/svg\">]><svg xmlns=\"&ns;\"/>");
  EXPECT_EQ(unfolded.status, 200);
  EXPECT_EQ(unfolded.body_text(), "<!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  EXPECT_EQ(unfolded.header("Content-Length"), std::to_string(unfolded.body_text().size()));
  EXPECT_EQ(unfolded.header("Content-Type"), "image/svg+xml");

  const std::string small = png(2, 2) + "rest of the file";
  const auto plain = get("small.png", small, "GET");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body_text(), small);
}
