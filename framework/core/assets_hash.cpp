// The key hash shared by the asset packer (which builds the index) and the
// store (which probes it). Both sides must agree bit for bit.
#include <fw/assets.hpp>

namespace fw {

std::uint64_t asset_key_hash(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a 64 offset basis
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;  // FNV-1a 64 prime
  }
  return h;
}

}  // namespace fw
