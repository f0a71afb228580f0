// What answers keep until the page confirms them: freed on confirmation, or
// with the page they were asked for.
#include <fwcore/deliveries.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace fw::core {
namespace {

TEST(Deliveries, KeptUntilConfirmedOrThePageIsReplaced) {
  Deliveries deliveries;
  int freed = 0;
  const auto token = [&] { return std::shared_ptr<void>(new int(0), [&](void* p) { delete static_cast<int*>(p); ++freed; }); };

  const auto a = deliveries.keep(token(), deliveries.page());
  const auto b = deliveries.keep(token(), deliveries.page());
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(freed, 0);
  deliveries.confirm(a);
  EXPECT_EQ(freed, 1);
  deliveries.confirm(a);   // twice, or an id never given: nothing
  deliveries.confirm(12345);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(deliveries.pending(), 1u);

  // A new page confirms none of the old one's answers.
  const auto old_page = deliveries.page();
  deliveries.new_page();
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(deliveries.pending(), 0u);
  // An answer to a request of the old page, finished after the new one came.
  EXPECT_EQ(deliveries.keep(token(), old_page), 0u);
  EXPECT_EQ(freed, 3);
  deliveries.confirm(b);
  EXPECT_EQ(freed, 3);
}

}  // namespace
}  // namespace fw::core
