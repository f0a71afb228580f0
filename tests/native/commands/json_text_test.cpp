// The JSON text of the command bridge: bytes that are not UTF-8 cross as lone
// surrogates and come back as the same bytes; the bridge's writer and the
// tree's own writer spell every text alike; the reader reads what the library
// reads and refuses text that names no bytes.
#include "src/base/utf8.hpp"

#include <fwcore/json_text.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace {

using nlohmann::json;

std::string tree_writer(const std::string& bytes) {
  std::string out;
  tovrin::append_json_string(out, bytes);
  return out;
}

TEST(JsonText, BytesCrossExactlyAndLookAlikesStayApart) {
  const struct {
    std::string bytes;
    std::string text;  // as written for the page
  } cases[] = {
      {"plain.md", R"("plain.md")"},
      {"q\"b\\s\n\t\x01\x7f", R"("q\"b\\s\n\t\u0001)" "\x7f\""},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80.md", "\"\xE4\xB8\xAD\xF0\x9F\x98\x80.md\""},  // 中😀: valid UTF-8 as it is
      {"a\xEF\xBF\xBD.md", "\"a\xEF\xBF\xBD.md\""},                                  // U+FFFD itself
      {"a\xFF.md", R"("a\udcff.md")"},                                              // its look-alike
      {"\x80\xC0\xC1\xF5\xFF", R"("\udc80\udcc0\udcc1\udcf5\udcff")"},
      {"cut\xE4\xB8", R"("cut\udce4\udcb8")"},                                      // a sequence cut short
      {"over\xC0\xAF", R"("over\udcc0\udcaf")"},                                    // an overlong "/"
      {"sur\xED\xA0\x80", R"("sur\udced\udca0\udc80")"},                            // a surrogate spelt in UTF-8
      {"c\xED\xB3\xBF", R"("c\udced\udcb3\udcbf")"},  // the UTF-8 spelling of U+DCFF: three bytes, not 0xFF
      {"c\\udcff", R"("c\\udcff")"},                  // the escape as plain text
      {"big\xF4\x90\x80\x80", R"("big\udcf4\udc90\udc80\udc80")"},                  // above U+10FFFF
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fw::core::to_json_text(json(c.bytes)), c.text);
    EXPECT_EQ(tree_writer(c.bytes), c.text);
    const auto back = fw::core::parse_json_text(c.text);
    ASSERT_TRUE(std::holds_alternative<json>(back)) << std::get<std::string>(back);
    EXPECT_EQ(std::get<json>(back), c.bytes);
  }
}

TEST(JsonText, ValuesReadAsTheLibraryReadsThem) {
  const char* texts[] = {
      R"({"path":"/a.md","maxBytes":67108865,"alpha":0.5,"n":-0,"e":1e3,"t":true,"f":false,"z":null})",
      R"( [ 1 , -2.5e-3 , "x" , [ ] , { } , 18446744073709551615 , -9223372036854775808 ] )",
      R"({"a":{"b":[{"c":"\u00e9\ud83d\ude00\/\b\f\r"}]},"a":2})",
      R"("\ud83d\udcff")",  // a pair whose low half is in the escaped range: one character
      R"("")",
      "0",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto ours = fw::core::parse_json_text(text);
    ASSERT_TRUE(std::holds_alternative<json>(ours)) << std::get<std::string>(ours);
    const json theirs = json::parse(text);
    EXPECT_EQ(std::get<json>(ours), theirs);
    EXPECT_EQ(std::get<json>(ours).type(), theirs.type());
    EXPECT_EQ(fw::core::to_json_text(theirs), theirs.dump());
  }
}

TEST(JsonText, TextThatIsNotJsonOrNamesNoBytesIsRefused) {
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {R"("\ud800")", "a lone surrogate \\ud800"},
      {R"("\udbff\u0041")", "a lone surrogate \\udbff"},
      {R"("\udc7f")", "a lone surrogate \\udc7f"},  // an ASCII byte is never escaped
      {R"("\udc00")", "a lone surrogate \\udc00"},
      {"\"\xFF\"", "not UTF-8"},  // raw bytes must come escaped
      {"\"a\nb\"", "control character"},
      {R"("\x41")", "unknown escape"},
      {R"("\u12")", "malformed \\u escape"},
      {R"({"a":1,})", "expected a key"},
      {"[1 2]", "expected ','"},
      {"01", "text after the value"},
      {"-", "unexpected character"},
      {"1.", "malformed number"},
      {"tru", "unexpected character"},
      {R"({"a":1} x)", "text after the value"},
      {"\"open", "unterminated string"},
      {"", "unexpected end"},
      {std::string(fw::core::kMaxJsonDepth + 1, '['), "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto result = fw::core::parse_json_text(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_NE(std::get<std::string>(result).find(c.why), std::string::npos) << std::get<std::string>(result);
  }
  EXPECT_TRUE(std::holds_alternative<json>(
      fw::core::parse_json_text(std::string(fw::core::kMaxJsonDepth, '[') + std::string(fw::core::kMaxJsonDepth, ']'))));
}

}  // namespace
