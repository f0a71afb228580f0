// Times the folder scan in this process: the scan alone, or the scan with its
// JSON reply, or with the listing the page asks for. Prints the best and
// median of the runs in milliseconds, the nodes or bytes of the last run, and
// the process's peak memory.
//   tovrin_scan_bench scan|json|listing ROOT [RUNS]
#include "src/commands/file_ops.hpp"
#include "src/tree/tree.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

std::size_t count_nodes(const std::vector<tovrin::tree::FileNode>& nodes) {
  std::size_t n = nodes.size();
  for (const auto& node : nodes) n += count_nodes(node.children);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s scan|json|listing ROOT [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string root = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<double> times;
  std::size_t size = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (mode == "scan") {
      size = count_nodes(tovrin::tree::scan_tree(root));
    } else {
      const auto reply = mode == "listing" ? tovrin::commands::scan_tree_listing(root) : tovrin::commands::scan_tree_json(root);
      if (!reply.ok()) {
        std::fprintf(stderr, "%s\n", reply.error().code.c_str());
        return 1;
      }
      size = reply.value().size();
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%s best %.1f ms median %.1f ms (%s %zu) peak %.1f MB\n", mode.c_str(), times.front(),
              times[times.size() / 2], mode == "scan" ? "nodes" : "bytes", size, usage.ru_maxrss / 1024.0);
  return 0;
}
