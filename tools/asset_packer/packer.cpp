// Packs the built front end into the program.
//
//   tovrin_asset_packer <dist-dir> <out-dir>
//
// Every file under <dist-dir> becomes one entry keyed by "/" + its relative path,
// its bytes compressed as one Brotli stream. Writes <out-dir>/assets_blob.bin
// (the compressed values back to back), assets_blob.S (which embeds the blob)
// and assets_table.cpp (the entries and their hash index). Files whose content
// did not change are left alone so that the program is not relinked for nothing.
#include <fw/assets.hpp>

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
  std::string key;
  fs::path file;
  std::string plain;
  std::string packed;
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "tovrin_asset_packer: %s\n", message.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) die("cannot read " + path.string());
  return data;
}

bool is_text_like(const std::string& key) {
  static const char* const kText[] = {".html", ".js", ".mjs", ".css", ".json", ".map", ".svg", ".txt", ".md"};
  for (const char* ext : kText) {
    const std::string e(ext);
    if (key.size() >= e.size() && key.compare(key.size() - e.size(), e.size(), e) == 0) return true;
  }
  return key.size() >= 8 && key.compare(key.size() - 8, 8, "/LICENSE") == 0;
}

bool is_font(const std::string& key) {
  for (const char* ext : {".woff", ".woff2", ".ttf", ".otf", ".pfb"}) {
    const std::string e(ext);
    if (key.size() >= e.size() && key.compare(key.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Quality 9 with the largest standard window: within a few per cent of the
// best setting at a small fraction of its time, so a front-end rebuild stays
// quick. Decoding speed does not depend on the quality.
constexpr int kQuality = 9;
constexpr int kWindowBits = BROTLI_MAX_WINDOW_BITS;

void compress(Input& in) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(in.plain.size());
  if (out_size == 0) out_size = in.plain.size() + 1024;  // the bound overflowed: a huge input
  in.packed.resize(out_size);
  const BrotliEncoderMode mode =
      is_text_like(in.key) ? BROTLI_MODE_TEXT : is_font(in.key) ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC;
  if (!BrotliEncoderCompress(kQuality, kWindowBits, mode, in.plain.size(),
                             reinterpret_cast<const std::uint8_t*>(in.plain.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(in.packed.data()))) {
    die("compressing " + in.file.string() + " failed");
  }
  in.packed.resize(out_size);
}

// A C++ string literal holding exactly these bytes.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// A path inside an assembler string.
std::string asm_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in && old == content) return;
  }
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) die("cannot write " + tmp.string());
  }
  fs::rename(tmp, path, ec);
  if (ec) die("cannot write " + path.string() + ": " + ec.message());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tovrin_asset_packer <dist-dir> <out-dir>\n");
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out_dir = argv[2];

  std::vector<Input> inputs;
  try {
    if (!fs::is_directory(dist)) die("not a readable folder: " + dist.string());
    for (auto it = fs::recursive_directory_iterator(dist, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      const std::string rel = it->path().lexically_relative(dist).generic_string();
      inputs.push_back({"/" + rel, it->path(), {}, {}});
    }
  } catch (const fs::filesystem_error& e) {
    die(std::string("cannot walk ") + dist.string() + ": " + e.what());
  }
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.key < b.key; });
  if (std::none_of(inputs.begin(), inputs.end(), [](const Input& i) { return i.key == "/index.html"; })) {
    die("no index.html in " + dist.string());
  }
  for (Input& in : inputs) {
    in.plain = read_file(in.file);
    if (in.plain.size() > UINT32_MAX) die(in.file.string() + " is too large to embed");
  }

  // Compress in parallel: the files are independent and the result does not
  // depend on the order of the work.
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < inputs.size(); i = next++) compress(inputs[i]);
    });
  }
  for (std::thread& t : pool) t.join();

  // The hash index: slot = entry index + 1, 0 = empty, at most half full.
  std::uint32_t slot_count = 2;
  while (slot_count < 2 * inputs.size()) slot_count *= 2;
  std::vector<std::uint32_t> slots(slot_count, 0);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::uint32_t s = static_cast<std::uint32_t>(fw::asset_key_hash(inputs[i].key)) & (slot_count - 1);
    while (slots[s] != 0) s = (s + 1) & (slot_count - 1);
    slots[s] = static_cast<std::uint32_t>(i + 1);
  }

  std::string blob;
  std::vector<std::uint64_t> offsets;
  std::uint64_t plain_total = 0;
  for (const Input& in : inputs) {
    offsets.push_back(blob.size());
    blob += in.packed;
    plain_total += in.plain.size();
  }
  if (blob.size() > UINT32_MAX) die("the packed front end is too large to embed");

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) die("cannot create " + out_dir.string() + ": " + ec.message());
  const fs::path blob_path = fs::absolute(out_dir / "assets_blob.bin");

  std::ostringstream s;
  s << "/* Generated by tovrin_asset_packer. Do not edit. */\n"
    << "\t.section .rodata.tovrin_assets,\"a\",@progbits\n"
    << "\t.balign 16\n"
    << "\t.globl tovrin_assets_blob\n"
    << "\t.hidden tovrin_assets_blob\n"
    << "\t.type tovrin_assets_blob, @object\n"
    << "tovrin_assets_blob:\n"
    << "\t.incbin " << asm_string(blob_path.string()) << "\n"
    << "\t.size tovrin_assets_blob, . - tovrin_assets_blob\n"
    << "\t.section .note.GNU-stack,\"\",@progbits\n";

  std::ostringstream t;
  t << "// Generated by tovrin_asset_packer. Do not edit.\n"
    << "#include <fw/assets.hpp>\n\n"
    << "extern \"C\" const std::uint8_t tovrin_assets_blob[" << blob.size() << "];\n\n"
    << "namespace {\n\n"
    << "constexpr fw::AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    t << "    {" << literal(in.key) << ", " << in.key.size() << "u, tovrin_assets_blob + " << offsets[i] << ", "
      << in.packed.size() << "u, " << in.plain.size() << "u},\n";
  }
  t << "};\n\n"
    << "constexpr std::uint32_t kSlots[" << slot_count << "] = {";
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    t << (i % 16 == 0 ? "\n    " : " ") << slots[i] << ",";
  }
  t << "\n};\n\n"
    << "constexpr fw::AssetTable kTable{kEntries, " << inputs.size() << "u, kSlots, " << slot_count << "u};\n\n"
    << "}  // namespace\n\n"
    << "const fw::AssetTable& tovrin_embedded_assets() { return kTable; }\n";

  write_if_changed(blob_path, blob);
  write_if_changed(out_dir / "assets_blob.S", s.str());
  write_if_changed(out_dir / "assets_table.cpp", t.str());
  std::printf("tovrin_asset_packer: %zu files, %llu bytes packed to %zu (quality %d)\n", inputs.size(),
              static_cast<unsigned long long>(plain_total), blob.size(), kQuality);
  return 0;
}
