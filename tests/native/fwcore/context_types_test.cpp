// Version parsing and the permission check of facility calls.
#include <fw/context.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Parsing must accept exactly three dot-separated decimal numbers, each fitting an unsigned 32-bit
// value, and throw std::invalid_argument for anything else.
TEST(Version, ParsesThreeNumbersAndRejectsEverythingElse) {
  const fw::Version v = fw::Version::parse("0.1.0");
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.patch, 0u);
  // The patch is the largest unsigned 32-bit value, 4294967295, so it must parse; one more, as in
  // the last bad case, must throw rather than wrap.
  const fw::Version big = fw::Version::parse("12.345.4294967295");
  EXPECT_EQ(big.major, 12u);
  EXPECT_EQ(big.minor, 345u);
  EXPECT_EQ(big.patch, 4294967295u);
  // Each string breaks one rule: a wrong count of parts, an empty part, a non-digit, a leading
  // zero, a sign, surrounding space, or a number past 32 bits.
  for (const char* bad : {"", "0", "0.1", "0.1.0.0", "0.1.", ".1.0", "a.b.c", "0.1.x", "01.1.0", "0.-1.0", "+1.0.0",
                          " 0.1.0", "0.1.0 ", "0..1", "4294967296.0.0"}) {
    // The input is quoted in the failure message so an empty or space-padded string can be told
    // apart.
    EXPECT_THROW(fw::Version::parse(bad), std::invalid_argument) << '"' << bad << '"';
  }
}

TEST(Permissions, GrantNamesTheOperationTheWindowAndTheOrigin) {
  // The third field true limits a rule to the local origin; "help-*" matches any label starting
  // "help-", including "help-" itself, and "*" matches even an empty label.
  const fw::Permissions p({
      {"window.start_dragging", {"main"}, true},
      {"dialog.open", {"main", "help-*"}, true},
      {"clipboard.write_text", {"*"}, false},
  });
  struct Case {
    const char* operation;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"window.start_dragging", "main", true, true},
      {"window.start_dragging", "main", false, false},  // local origin only
      {"window.start_dragging", "other", true, false},
      {"window.start_dragging", "mainx", true, false},
      {"window.start", "main", true, false},           // no prefix matching
      {"window.start_dragging2", "main", true, false},
      {"dialog.open", "help-1", true, true},
      {"dialog.open", "help-", true, true},
      {"dialog.open", "help", true, false},
      {"clipboard.write_text", "anything", false, true},
      {"clipboard.write_text", "", true, true},
      {"dialog.save", "main", true, false},
      {"", "main", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.allows(c.operation, c.window, c.local), c.allowed)
        << c.operation << " for " << c.window << (c.local ? " (local)" : " (remote)");
  }
  // A default-built Permissions holds no rules, so it refuses even an operation granted above.
  EXPECT_FALSE(fw::Permissions().allows("window.start_dragging", "main", true));
}

}  // namespace
