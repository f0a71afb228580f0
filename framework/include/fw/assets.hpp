// The store of embedded front-end files: a constant table generated at build time
// by the asset packer (tools/asset_packer), each value one Brotli stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// One packed file. `data` points into the program's read-only data.
struct AssetEntry {
  const char* key;            // "/index.html", "/assets/...", "/vendor/..."
  std::uint32_t key_length;
  const std::uint8_t* data;   // Brotli-compressed bytes
  std::uint32_t size;         // compressed size
  std::uint32_t plain_size;   // size after decompression
};

// The generated table: the entries and an open-addressing hash index over their
// keys (slot = entry index + 1, 0 = empty), so a lookup never scans the table.
struct AssetTable {
  const AssetEntry* entries;
  std::uint32_t count;
  const std::uint32_t* slots;
  std::uint32_t slot_count;  // a power of two
};

// Hash used by the packer and the lookup (FNV-1a, 64 bit).
std::uint64_t asset_key_hash(std::string_view key);

class AssetStore {
 public:
  AssetStore() = default;
  explicit AssetStore(const AssetTable* table) : table_(table) {}

  // The plain bytes of the entry whose key equals `key` exactly, or nothing.
  // Decompresses on every call; a value that fails to decompress counts as missing.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;
  const AssetEntry* find(std::string_view key) const;
  std::size_t size() const { return table_ ? table_->count : 0; }
  const AssetEntry& entry(std::size_t i) const { return table_->entries[i]; }

  struct Served {
    std::string key;  // the key that answered
    std::vector<std::uint8_t> bytes;
    std::string content_type;
  };
  // Serves a path of the page's origin with the fallback order: the path, the
  // path + ".html", the path + "/index.html", then "/index.html".
  // `url_path` is the URL's path (leading "/" optional).
  std::optional<Served> serve(std::string_view url_path) const;

 private:
  const AssetTable* table_ = nullptr;
};

// Content type for a file name by its extension.
std::string content_type_for(std::string_view name);

}  // namespace fw
