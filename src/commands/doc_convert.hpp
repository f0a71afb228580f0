// Converting a legacy Word (.doc) document to HTML with the system's converter.
#pragma once

#include "src/base/app_error.hpp"

#include <string>
#include <vector>

namespace tovrin::commands {

// The converter's command line for `path`: the program, looked up on the search
// path, then its arguments. Here Debian's wv converter, which writes HTML to
// standard output; on macOS the system's textutil.
std::vector<std::string> doc_converter_command(const std::string& path);

// The HTML the converter writes for `path` (UTF-8 with replacement, untrimmed).
// "docOnly" when the lower-cased path does not end in ".doc"; "textutilFailed"
// with the system's text when the converter cannot be started or waited for;
// "docConvertFailed" with its standard error, trimmed, when it does not succeed.
Result<std::string> convert_doc_html(const std::string& path);

// `text` without Unicode white space at either end.
std::string trim_unicode_space(const std::string& text);

}  // namespace tovrin::commands
