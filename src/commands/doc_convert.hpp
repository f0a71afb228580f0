// Converting a legacy Word (.doc) document to HTML with the system's converter.
#pragma once

#include "src/base/app_error.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace tovrin::commands {

// The converter's command line for `path`: the program, looked up on the search
// path, then its arguments, the path last. Here Debian's wv converter, which
// writes HTML to standard output and the document's pictures into
// `picture_dir`; on macOS the system's textutil.
std::vector<std::string> doc_converter_command(const std::string& path, const std::string& picture_dir);

// How long the converter may work on one document. Converting even a large
// document takes a few seconds; a converter that is still at work after this
// is stuck on its input (a pipe, a file on a hung network share).
inline constexpr std::chrono::milliseconds kDocConvertTimeLimit{30'000};

// The HTML the converter writes for `path` (UTF-8 with replacement, untrimmed).
// "docOnly" when the lower-cased path does not end in ".doc"; "textutilFailed"
// with the system's text when the converter cannot be started or waited for;
// "docConvertFailed" with its standard error, trimmed, when it does not succeed
// (when that says nothing: why the file cannot be opened, or that it is no Word
// document and how the converter ended, or how it ended), at once with a
// detail when the path names something other than a regular file (a missing
// file is left to the converter), and with a detail when the converter has not
// finished within `time_limit` (it is stopped then).
Result<std::string> convert_doc_html(const std::string& path,
                                     std::chrono::milliseconds time_limit = kDocConvertTimeLimit);

// `text` without Unicode white space at either end.
std::string trim_unicode_space(const std::string& text);

}  // namespace tovrin::commands
