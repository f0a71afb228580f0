// The embedded store: the packed table against the built front end, and the
// lookup, fallback and damage rules on small hand-made tables.
#include <fw/assets.hpp>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The packed front end (generated into the tovrin_assets library).
const fw::AssetTable& tovrin_embedded_assets();

namespace {

// Reads the whole file as bytes. An unreadable file gives an empty string, which then fails the
// comparison.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns decoded bytes into a string for equality checks and failure messages.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Compresses at quality 5 with the default window. size goes in as the buffer's capacity (the
// bound plus 16 bytes of slack) and comes out as the number of bytes written. A failure is
// recorded, but the function still returns.
std::string brotli(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A store built in the test the way the packer builds one. Values can be given
// pre-damaged: `packed` replaces the compressed bytes, `plain_size` the size.
struct FixtureFile {
  // The lookup path, leading slash included.
  std::string key;
  std::string plain;
  std::optional<std::string> packed = std::nullopt;
  std::optional<std::uint32_t> plain_size = std::nullopt;
};

class FixtureStore {
 public:
  // Entries are built only after every key and value is stored, because each entry keeps pointers
  // into keys_ and values_, and a push_back that reallocates would leave them dangling. With
  // slot_count 0 the index takes the packer's size: the smallest power of two that is at least 2
  // and at least twice the entries, so seven files give 16 slots.
  explicit FixtureStore(std::vector<FixtureFile> files, std::uint32_t slot_count = 0) {
    for (auto& f : files) {
      keys_.push_back(f.key);
      values_.push_back(f.packed ? *f.packed : brotli(f.plain));
      sizes_.push_back(f.plain_size ? *f.plain_size : static_cast<std::uint32_t>(f.plain.size()));
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back({keys_[i].data(), static_cast<std::uint32_t>(keys_[i].size()),
                          reinterpret_cast<const std::uint8_t*>(values_[i].data()),
                          static_cast<std::uint32_t>(values_[i].size()), sizes_[i]});
    }
    if (slot_count == 0) {
      slot_count = 2;
      while (slot_count < 2 * entries_.size()) slot_count *= 2;
    }
    // A slot holds entry index + 1, with 0 meaning empty, and a collision probes forward with
    // wrap-around. The & mask works only when slot_count is a power of two, which a caller passing
    // its own count must keep.
    slots_.assign(slot_count, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::uint32_t s = static_cast<std::uint32_t>(fw::asset_key_hash(keys_[i])) & (slot_count - 1);
      while (slots_[s] != 0) s = (s + 1) & (slot_count - 1);
      slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
    // table_ points into entries_ and slots_, so the fixture must outlive every store made from
    // it.
    table_ = {entries_.data(), static_cast<std::uint32_t>(entries_.size()), slots_.data(), slot_count};
  }
  fw::AssetStore store() const { return fw::AssetStore(&table_); }
  // Exposed so a test can check which slot each key landed in.
  std::vector<std::uint32_t>& slots() { return slots_; }

 private:
  std::vector<std::string> keys_, values_;
  std::vector<std::uint32_t> sizes_;
  std::vector<fw::AssetEntry> entries_;
  std::vector<std::uint32_t> slots_;
  fw::AssetTable table_{};
};

// Walks the built folder and expects the packed keys to be exactly its files, each keyed by "/"
// plus its generic relative path. Every key must be found and must decompress to that file's
// bytes.
TEST(EmbeddedStore, EveryPackedKeyHoldsExactlyTheBuiltFile) {
  const fs::path dist = TOVRIN_WEB_DIST;
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (e.is_regular_file()) files.insert("/" + e.path().lexically_relative(dist).generic_string());
  }
  const fw::AssetStore store(&tovrin_embedded_assets());
  std::set<std::string> keys;
  for (std::size_t i = 0; i < store.size(); ++i) {
    keys.insert(std::string(store.entry(i).key, store.entry(i).key_length));
  }
  ASSERT_EQ(keys, files);
  ASSERT_TRUE(keys.count("/index.html"));
  for (const std::string& key : keys) {
    ASSERT_NE(store.find(key), nullptr) << key;
    const auto bytes = store.lookup(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_TRUE(text(*bytes) == read_file(dist / key.substr(1))) << key << " differs from the built file";
  }
}

// Any path that matches no key is answered with the page: the root, an empty path, a folder and
// case variants alike. find and lookup match case exactly, so "/INDEX.HTML" is itself no key.
TEST(EmbeddedStore, PathsThatAreNoKeyFallBackToThePage) {
  const fw::AssetStore store(&tovrin_embedded_assets());
  const std::string page = read_file(fs::path(TOVRIN_WEB_DIST) / "index.html");
  for (const char* path : {"/", "", "/no/such/file", "/assets", "/assets/", "/INDEX.HTML", "/Index.html", "/index.html?x=1"}) {
    const auto served = store.serve(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, "/index.html") << path;
    EXPECT_EQ(text(served->bytes), page) << path;
    EXPECT_EQ(served->content_type, "text/html; charset=utf-8") << path;
  }
  EXPECT_EQ(store.find("/INDEX.HTML"), nullptr);
  EXPECT_FALSE(store.lookup("/INDEX.HTML"));
}

// Every built .js and .css key is served under its own key and with its type. The build must
// contain a script, while styles are checked only if there are any.
TEST(EmbeddedStore, BuiltScriptsAndStylesComeWithTheirTypes) {
  const fw::AssetStore store(&tovrin_embedded_assets());
  std::map<std::string, std::string> seen;  // extension -> content type
  for (std::size_t i = 0; i < store.size(); ++i) {
    const std::string key(store.entry(i).key, store.entry(i).key_length);
    const auto dot = key.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : key.substr(dot);
    if (ext != ".js" && ext != ".css") continue;
    const auto served = store.serve(key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(served->key, key);
    seen[ext] = served->content_type;
  }
  ASSERT_TRUE(seen.count(".js")) << "the build has no script";
  EXPECT_EQ(seen[".js"], "text/javascript; charset=utf-8");
  if (seen.count(".css")) {
    EXPECT_EQ(seen[".css"], "text/css; charset=utf-8");
  }
}

// The order is the exact key, then path + ".html", then path + "/index.html", then the page. A
// missing leading slash is added, the query and fragment are dropped and %20 is decoded before
// matching. A case variant or a damaged value falls through to the page.
TEST(AssetStore, ServeFollowsTheFallbackOrder) {
  FixtureStore fixture({{"/index.html", "PAGE"},
                        {"/about.html", "ABOUT"},
                        {"/docs/index.html", "DOCS"},
                        {"/docs.html", "DOCS-HTML"},
                        {"/app.js", "JS"},
                        {"/a b.css", "CSS"},
                        {"/broken.js", "", std::string("\x1b\xff\xff\x00garbage", 11), 7u}});
  const fw::AssetStore store = fixture.store();
  struct Case {
    const char* path;
    const char* key;
    const char* body;
  } cases[] = {
      {"/", "/index.html", "PAGE"},
      {"", "/index.html", "PAGE"},
      {"/about", "/about.html", "ABOUT"},
      {"about", "/about.html", "ABOUT"},
      {"/about.html", "/about.html", "ABOUT"},
      {"/docs", "/docs.html", "DOCS-HTML"},  // ".html" comes before "/index.html"
      {"/docs/index", "/docs/index.html", "DOCS"},
      {"/app.js?v=3", "/app.js", "JS"},
      {"/app.js#top", "/app.js", "JS"},
      {"/a%20b.css", "/a b.css", "CSS"},
      {"/App.js", "/index.html", "PAGE"},
      {"/broken.js", "/index.html", "PAGE"},  // damaged: counts as missing
      {"/nothing/here", "/index.html", "PAGE"},
  };
  for (const Case& c : cases) {
    const auto served = store.serve(c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(text(served->bytes), c.body) << c.path;
  }
  // With no "/guide.html", the path "/guide" reaches the folder's own index.
  FixtureStore folder({{"/index.html", "PAGE"}, {"/guide/index.html", "GUIDE"}});
  EXPECT_EQ(folder.store().serve("/guide")->key, "/guide/index.html");
}

// A value is usable only when it decodes fully to exactly its recorded size. One byte more or
// less, a cut stream or a value that is not Brotli all make lookup fail, though find still finds
// the entry. An empty file is stored and decoded like any other.
TEST(AssetStore, DamagedValuesCountAsMissing) {
  const std::string good = brotli("0123456789");
  FixtureStore fixture({{"/ok.txt", "0123456789"},
                        {"/garbage.txt", "", std::string("not a brotli stream")},
                        {"/truncated.txt", "", good.substr(0, good.size() / 2), 10u},
                        {"/longer.txt", "", good, 9u},    // decodes to more than recorded
                        {"/shorter.txt", "", good, 11u},  // decodes to less than recorded
                        {"/empty.txt", ""}});
  const fw::AssetStore store = fixture.store();
  EXPECT_EQ(text(*store.lookup("/ok.txt")), "0123456789");
  EXPECT_EQ(text(*store.lookup("/empty.txt")), "");
  for (const char* key : {"/garbage.txt", "/truncated.txt", "/longer.txt", "/shorter.txt"}) {
    EXPECT_NE(store.find(key), nullptr) << key;
    EXPECT_FALSE(store.lookup(key)) << key;
  }
  // No page to fall back to: nothing is served.
  EXPECT_FALSE(store.serve("/garbage.txt"));
  // A default-constructed store has no table and answers nothing.
  EXPECT_FALSE(fw::AssetStore().serve("/"));
  EXPECT_FALSE(fw::AssetStore().lookup("/index.html"));
}

TEST(AssetStore, FindProbesPastCollisionsAndWrapsAround) {
  // Two keys whose home slot is the last one of a four-slot index: the second
  // lands in slot 0 after wrapping, and a miss stops at the first empty slot.
  std::vector<std::string> last_slot;
  // Tries /k0, /k1 and so on until three keys have their home in slot 3 of a four-slot index.
  for (int i = 0; last_slot.size() < 3; ++i) {
    const std::string key = "/k" + std::to_string(i);
    if ((fw::asset_key_hash(key) & 3) == 3) last_slot.push_back(key);
  }
  FixtureStore fixture({{last_slot[0], "first"}, {last_slot[1], "second"}}, 4);
  EXPECT_EQ(fixture.slots()[3], 1u);
  EXPECT_EQ(fixture.slots()[0], 2u);
  const fw::AssetStore store = fixture.store();
  EXPECT_EQ(text(*store.lookup(last_slot[0])), "first");
  EXPECT_EQ(text(*store.lookup(last_slot[1])), "second");
  // The probe sees slots 3 and 0 taken and stops at the empty slot 1.
  EXPECT_EQ(store.find(last_slot[2]), nullptr);
  EXPECT_EQ(store.find(last_slot[0].substr(0, 2)), nullptr);  // a prefix of a key is no key
}

// Pins the 64-bit hash with three known values, because the packer places keys with asset_key_hash
// and the store probes with it; a change on either side would misplace every key.
TEST(AssetStore, KeyHashIsFnv1a64) {
  EXPECT_EQ(fw::asset_key_hash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fw::asset_key_hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fw::asset_key_hash("foobar"), 0x85944171f73967e8ull);
}

// The type comes from the last dot in the final path part, matched without regard to case:
// ".js.map" is JSON and "/a.PNG" a PNG. A dot only in a folder name, or a trailing dot, gives
// application/octet-stream, and a file named LICENSE is plain text.
TEST(AssetStore, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/app.css", "text/css; charset=utf-8"},
      {"/data.json", "application/json; charset=utf-8"},
      {"/assets/x.js.map", "application/json; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/a.PNG", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/assets/KaTeX.woff2", "font/woff2"},
      {"/assets/KaTeX.woff", "font/woff"},
      {"/assets/KaTeX.ttf", "font/ttf"},
      {"/vendor/pdfjs/standard_fonts/FoxitDingbats.pfb", "application/octet-stream"},
      {"/vendor/pdfjs/cmaps/78-H.bcmap", "application/octet-stream"},
      {"/vendor/pdfjs/cmaps/LICENSE", "text/plain; charset=utf-8"},
      {"/lib.wasm", "application/wasm"},
      {"/notes.txt", "text/plain; charset=utf-8"},
      {"/movie.mp4", "video/mp4"},
      {"/song.mp3", "audio/mpeg"},
      {"/paper.pdf", "application/pdf"},
      {"/no-extension", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(fw::content_type_for(name), type) << name;
}

}  // namespace
