// Documents handed over by the operating system: URLs to paths, the queue and
// the signal to the page.
#pragma once

#include <fw/app.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// The local path a URL names, as bytes, or nothing: the URL must have a path
// beginning with "/" and no host or the host "localhost"; its scheme is not
// examined. Segments are percent-decoded; a final "/" is kept.
std::optional<std::string> url_to_open_path(std::string_view url);

// The path as the page gets it: its bytes unchanged. Bytes that are not UTF-8
// cross the bridge escaped and come back as the same bytes, so a handed-over
// name that is not UTF-8 opens its own file, never a look-alike with U+FFFD.
std::string open_path_to_text(std::string_view path);

// The run-event callback: queues handed-over documents and signals the page.
void on_run_event(fw::AppHandle& app, const fw::RunEvent& event);

}  // namespace tovrin
