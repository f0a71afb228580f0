// The embedded front-end store: lookups through the generated hash index and
// Brotli decompression on every request (nothing is cached).
#include <fw/assets.hpp>
#include <fw/localfile.hpp>

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace fw {

const AssetEntry* AssetStore::find(std::string_view key) const {
  if (!table_ || table_->slot_count == 0 || !table_->slots) return nullptr;
  const std::uint32_t mask = table_->slot_count - 1;
  std::uint32_t i = static_cast<std::uint32_t>(asset_key_hash(key)) & mask;
  // Linear probing; the index is at most half full, so an empty slot ends
  // every miss. The probe count bound guards against a damaged table.
  for (std::uint32_t probes = 0; probes < table_->slot_count; ++probes, i = (i + 1) & mask) {
    const std::uint32_t slot = table_->slots[i];
    if (slot == 0) return nullptr;
    if (slot > table_->count) continue;
    const AssetEntry& e = table_->entries[slot - 1];
    if (e.key_length == key.size() && std::memcmp(e.key, key.data(), key.size()) == 0) return &e;
  }
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetStore::lookup(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  // One byte of slack lets the decoder tell "exactly plain_size" from "more".
  std::vector<std::uint8_t> out(static_cast<std::size_t>(e->plain_size) + 1);
  std::size_t decoded = out.size();
  const BrotliDecoderResult r = BrotliDecoderDecompress(e->size, e->data, &decoded, out.data());
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->plain_size) return std::nullopt;
  out.resize(decoded);
  return out;
}

std::optional<AssetStore::Served> AssetStore::serve(std::string_view url_path) const {
  // Only the path part of a URL names a file.
  if (auto cut = url_path.find_first_of("?#"); cut != std::string_view::npos) url_path = url_path.substr(0, cut);
  std::string p(url_path);
  if (p.find('%') != std::string::npos) {
    if (auto decoded = localfile::percent_decode(p)) p = std::move(*decoded);
  }
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) p = "index.html";

  const std::string candidates[] = {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    if (!find(key)) continue;
    auto bytes = lookup(key);
    if (!bytes) continue;  // a damaged value counts as missing: try the next
    return Served{key, std::move(*bytes), content_type_for(key)};
  }
  return std::nullopt;
}

namespace {

struct TypeRow {
  const char* ext;
  const char* type;
};

// Text types carry their character set; every front-end file is UTF-8.
constexpr TypeRow kTypes[] = {
    // page, scripts, styles, data
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"cjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"xml", "application/xml; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"markdown", "text/markdown; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    // fonts and the PDF library's data
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"pfb", "application/octet-stream"},
    {"bcmap", "application/octet-stream"},
    // pictures
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"apng", "image/apng"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jfif", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    // audio
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"flac", "audio/flac"},
    {"m4a", "audio/mp4"},
    {"aac", "audio/aac"},
    {"weba", "audio/webm"},
    // video
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"mkv", "video/x-matroska"},
    {"avi", "video/x-msvideo"},
    // documents
    {"pdf", "application/pdf"},
};

}  // namespace

std::string content_type_for(std::string_view name) {
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  if (name == "LICENSE" || name == "COPYING") return "text/plain; charset=utf-8";
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const TypeRow& row : kTypes) {
    if (ext == row.ext) return row.type;
  }
  return "application/octet-stream";
}

}  // namespace fw
