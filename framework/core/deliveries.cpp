#include <fwcore/deliveries.hpp>

#include <utility>

namespace fw::core {

std::uint64_t Deliveries::keep(std::shared_ptr<void> held, std::uint64_t page) {
  if (page != page_) return 0;
  const std::uint64_t id = next_id_++;
  kept_.emplace(id, std::move(held));
  return id;
}

void Deliveries::confirm(std::uint64_t id) { kept_.erase(id); }

void Deliveries::new_page() {
  ++page_;
  // Moved out first: what the kept values free may not reach back into the table.
  auto old = std::move(kept_);
  kept_.clear();
}

}  // namespace fw::core
