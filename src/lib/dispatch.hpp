// The program's own commands: names, argument checks, work and answers.
#pragma once

#include "src/lib/read_gate.hpp"

#include <fw/app.hpp>

#include <cstddef>
#include <cstdint>

namespace tovrin {

// Handles a request of the command bridge. Returns false when the name is not
// one of the program's commands (the bridge then refuses it with a plain text).
bool dispatch_command(fw::AppHandle& app, const fw::InvokePtr& request);

// How many large reads of a document's bytes (read_markdown_file) the native
// side holds at once, from the read until the page has the bytes: forty large
// documents asked for together then cost a few files' worth of memory, not
// forty. The others wait on their lanes, in the order asked. The bytes reach
// the page no faster than one stream at a time allows, so more at once would
// only hold more memory.
inline constexpr std::size_t kWholeFileReadsAtOnce = 3;
// A read of at most this many bytes takes no slot: it costs little, and a small
// document opened meanwhile need not wait for the large ones.
inline constexpr std::uint64_t kSmallReadBytes = 1024 * 1024;

// The slots of those reads, for the whole process.
ReadGate& whole_file_reads();

}  // namespace tovrin
