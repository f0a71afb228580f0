// Answers of the command bridge that the page has yet to confirm it received.
//
// The web view reads an answer's body from us at once but hands it on to the
// page's process in small messages, far more slowly; until the page has the
// whole body, those messages wait in this process. Whatever a command keeps
// for the size of its answer (a slot of a bounded number of large answers at
// once) is therefore kept here until the page's bridge script confirms the
// answer, or until the page is replaced, whose answers will never be confirmed.
// Used on the main loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace fw::core {

class Deliveries {
 public:
  // The page now shown; each replacement of the page counts one more.
  std::uint64_t page() const { return page_; }

  // Keeps `held` until `confirm` with the returned id. A request of a page that
  // is gone gets 0 and `held` is dropped at once.
  std::uint64_t keep(std::shared_ptr<void> held, std::uint64_t page);

  // The page has the answer `id`: what it held is dropped. Unknown ids are ignored.
  void confirm(std::uint64_t id);

  // The page was replaced: everything kept for the old one is dropped.
  void new_page();

  std::size_t pending() const { return kept_.size(); }

 private:
  std::uint64_t page_ = 1;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::shared_ptr<void>> kept_;
};

}  // namespace fw::core
