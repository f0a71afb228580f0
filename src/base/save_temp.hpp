// The temporary file a save writes beside a document before it takes the
// document's place. Its name begins with this prefix, so that a listing of the
// folder can leave it out while it exists, and so that nothing but such a file
// is ever removed as one.
#pragma once

#include <string_view>

namespace tovrin {

inline constexpr std::string_view kSaveTempPrefix = ".tovrin-save-";

inline bool is_save_temp_name(std::string_view name) { return name.starts_with(kSaveTempPrefix); }

}  // namespace tovrin
