// The folder scan: skip rules, pruning, order, links, text of odd names, the
// JSON reply and independence from the number of threads.
#include "src/commands/file_ops.hpp"
#include "src/tree/tree.hpp"

#include <fwcore/json_text.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using tovrin::tree::FileNode;

// A budget no case here comes near.
constexpr std::size_t kBig = 1'000'000;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovrin-scan-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates the file `relative` (and its folders) under the root.
  void file(const std::string& relative) {
    const fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  void folder(const std::string& relative) { fs::create_directories(fs::path(root_) / relative); }
  void link(const std::string& target, const std::string& relative) {
    fs::create_directories((fs::path(root_) / relative).parent_path());
    fs::create_symlink(target, fs::path(root_) / relative);
  }
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
};

// Names of a node list, folders marked with a trailing "/", children in brackets.
std::string outline(const std::vector<FileNode>& nodes) {
  std::string out;
  for (const FileNode& node : nodes) {
    if (!out.empty()) out += " ";
    out += node.name;
    if (node.is_dir) out += "/[" + outline(node.children) + "]";
  }
  return out;
}

TEST_F(ScanTest, SortsFoldersFirstThenLowerCasedNamesInCodePointOrder) {
  for (const char* name : {"b.md", "A.md", "_x.md", "10.md", "9.md", "Zeta/z.txt", "a",
                           "\xC3\x89" "clair.md" /* Éclair */, "\xE4\xB8\xAD" "文.md", "zebra.md"}) {
    file(name);
  }
  EXPECT_EQ(outline(tovrin::tree::scan_tree(root_)),
            "Zeta/[z.txt] 10.md 9.md _x.md a A.md b.md zebra.md \xC3\x89" "clair.md \xE4\xB8\xAD" "文.md");
}

TEST_F(ScanTest, NamesDifferingOnlyInCaseKeepListingOrder) {
  for (const char* name : {"README.md", "readme.md", "ReadMe.md", "Notes", "notes"}) file(name);
  std::vector<std::string> listed;
  DIR* listing = ::opendir(root_.c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") listed.push_back(name);
  }
  ::closedir(listing);
  std::vector<std::string> expected_readmes, expected_notes;
  for (const std::string& name : listed) (name.size() == 9 ? expected_readmes : expected_notes).push_back(name);

  std::vector<std::string> got_readmes, got_notes;
  for (const FileNode& node : tovrin::tree::scan_tree(root_)) {
    (node.name.size() == 9 ? got_readmes : got_notes).push_back(node.name);
  }
  EXPECT_EQ(got_notes, expected_notes);
  EXPECT_EQ(got_readmes, expected_readmes);
}

TEST_F(ScanTest, SkipRulesAndPruning) {
  struct Case {
    std::vector<std::string> files;    // created below a fresh folder "case"
    std::vector<std::string> folders;  // empty folders created there
    std::string expected;              // outline of "case", "" when left out
  };
  const Case cases[] = {
      {{".github/workflow.yml", ".gitignore"}, {}, ".gitignore"},
      {{"build/x.o", "Build/x.md"}, {}, "Build/[x.md]"},
      {{"node_modules/p/i.js", "target/t", "dist/d", "out/o", "venv/v", "__pycache__/c", "OUT/keep.md", "Dist/keep.md"},
       {},
       "Dist/[keep.md] OUT/[keep.md]"},
      {{"THUMBS.DB", "Thumbs.db", ".DS_Store", ".ds_STORE", "THUMBS.DB.txt"}, {}, "THUMBS.DB.txt"},
      {{"Thumbs.db/inside.md"}, {}, "Thumbs.db/[inside.md]"},
      {{".DS_Store"}, {}, ""},
      {{".hidden/a.md", ".git/HEAD"}, {}, ""},
      {{}, {"e1", "e2/e3"}, ""},
      {{"only/.DS_Store", "keep.md"}, {"empty"}, "keep.md"},
      {{"a/b/c/d/deep.txt"}, {}, "a/[b/[c/[d/[deep.txt]]]]"},
      {{".env", "dist.md", "build.txt"}, {}, ".env build.txt dist.md"},
      // A save's temporary file beside its document is left out; a name that
      // only looks like one further in is not.
      {{".tovrin-save-1a2b3c4d.notes.md", "notes.md", "x.tovrin-save-1.md"}, {}, "notes.md x.tovrin-save-1.md"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    fs::remove_all(at("case"));
    fs::create_directories(at("case"));
    for (const std::string& f : c.files) file("case/" + f);
    for (const std::string& d : c.folders) folder("case/" + d);
    file("anchor.md");
    const auto nodes = tovrin::tree::scan_tree(root_);
    const std::string expected = c.expected.empty() ? "anchor.md" : "case/[" + c.expected + "] anchor.md";
    EXPECT_EQ(outline(nodes), expected) << "case " << i;
  }
}

TEST_F(ScanTest, PathsJoinTheRootAsGiven) {
  file("sub/x.md");
  file("y.md");
  for (const std::string& root : {root_, root_ + "/"}) {
    const auto nodes = tovrin::tree::scan_tree(root);
    ASSERT_EQ(outline(nodes), "sub/[x.md] y.md");
    EXPECT_EQ(nodes[0].path, root_ + "/sub");
    EXPECT_EQ(nodes[0].children[0].path, root_ + "/sub/x.md");
    EXPECT_EQ(nodes[1].path, root_ + "/y.md");
  }
}

TEST_F(ScanTest, LinksAreFollowedAndCyclesEnteredOnce) {
  file("real/doc.md");
  file("plain.md");
  link(at("plain.md"), "file-link.md");
  link(at("real"), "folder-link");
  link(at("missing"), "dangling");
  // A link back to an ancestor: without a guard the same folders would nest
  // until the path grows too long.
  link("..", "real/up");
  link(root_, "real/nested/root-link");
  file("real/nested/n.md");

  const auto nodes = tovrin::tree::scan_tree(root_);
  EXPECT_EQ(outline(nodes),
            "folder-link/[nested/[n.md] doc.md] real/[nested/[n.md] doc.md] dangling file-link.md plain.md");
  ASSERT_TRUE(nodes[0].is_dir);
  EXPECT_EQ(nodes[0].children[1].path, root_ + "/folder-link/doc.md");
  EXPECT_EQ(nodes[0].children[0].children[0].path, root_ + "/folder-link/nested/n.md");
}

TEST_F(ScanTest, LinksVirtualFileSystemsAndTheEntryBudget) {
  struct Case {
    std::string what;
    std::vector<std::string> files;                          // created below "case"
    std::vector<std::pair<std::string, std::string>> links;  // target, link below "case"
    std::size_t budget;
    std::string expected;  // outline of "case"
  };
  const std::string c = at("case");
  std::vector<std::pair<std::string, std::string>> virtual_links = {
      {"/proc", "proc"}, {"/sys", "sys"}, {"/proc/self", "me"}};
  // /dev holds device files and is known by being a file system of its own.
  struct stat dev_info, root_info;
  if (::stat("/dev", &dev_info) == 0 && ::stat("/", &root_info) == 0 && dev_info.st_dev != root_info.st_dev) {
    virtual_links.emplace_back("/dev", "dev");
  }
  const Case cases[] = {
      {"a link to an ancestor is not entered", {"a/f.md"}, {{"..", "a/up"}, {c, "a/b/root"}}, kBig, "a/[f.md]"},
      {"a link to a sibling is entered", {"a/f.md", "b/g.md"}, {{"../b", "a/to-b"}}, kBig,
       "a/[to-b/[g.md] f.md] b/[g.md]"},
      {"two links to one folder list it twice in full", {"shared/s/x.md", "y.md"},
       {{"shared", "one"}, {c + "/shared", "two"}}, kBig, "one/[s/[x.md]] shared/[s/[x.md]] two/[s/[x.md]] y.md"},
      {"virtual file systems are left out", {"doc.md"}, virtual_links, kBig, "doc.md"},
      // case: 2 entries; a: 2 more, budget reached; b is not entered.
      {"folders past the budget are listed with no children", {"a/b/c/deep.md", "a/f.md", "top.md"}, {}, 4,
       "a/[b/[] f.md] top.md"},
      {"a budget spent by the first listing enters nothing below it", {"doc.md"}, {{"/", "everything"}}, 1,
       "everything/[] doc.md"},
  };
  for (const Case& k : cases) {
    fs::remove_all(c);
    fs::create_directories(c);
    for (const std::string& f : k.files) file("case/" + f);
    for (const auto& [target, name] : k.links) link(target, "case/" + name);
    // Counting "case" itself: the root lists "case" as its one entry.
    EXPECT_EQ(outline(tovrin::tree::scan_tree(root_, k.budget + 1)), "case/[" + k.expected + "]") << k.what;
  }
}

// Nine folders, each linking to the eight others: every chain of distinct
// folders is a path of its own, about two million nodes without a bound.
TEST_F(ScanTest, MutuallyLinkedFoldersStopAtTheBudgetAndAreNeverCutInPart) {
  constexpr int kFolders = 9;
  for (int i = 0; i < kFolders; ++i) {
    file("f" + std::to_string(i) + "/doc.md");
    for (int j = 0; j < kFolders; ++j) {
      if (i != j) link("../f" + std::to_string(j), "f" + std::to_string(i) + "/to" + std::to_string(j));
    }
  }
  constexpr std::size_t kBudget = 2000;
  constexpr std::size_t kListing = kFolders;  // entries of each folder's listing
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);

  const auto nodes = tovrin::tree::scan_tree(root_, kBudget);
  std::size_t listed = nodes.size(), cut = 0;
  // A folder reached through `depth` folders has those as ancestors: its
  // links to them are left out, every other link is there, entered or not.
  const std::function<void(const FileNode&, std::size_t)> check = [&](const FileNode& node, std::size_t depth) {
    if (!node.is_dir) return;
    if (node.children.empty()) {
      ++cut;
      return;
    }
    listed += kListing;
    EXPECT_EQ(node.children.size(), kListing - depth + 1) << node.path;
    EXPECT_FALSE(node.children.back().is_dir) << node.path;
    for (const FileNode& child : node.children) check(child, depth + 1);
  };
  for (const FileNode& node : nodes) check(node, 1);
  EXPECT_GT(cut, 0u);
  EXPECT_GE(listed, kBudget);
  // Passed by at most one listing per worker thread.
  EXPECT_LE(listed, kBudget + 8 * kListing);
}

TEST_F(ScanTest, NamesThatAreNotUtf8KeepTheirBytesAndAreStillScanned) {
  file("bad\xFF.md");
  file("dir\xFE\xFE/inner.md");
  file("ok-\xC3\xA9.md");
  file("bad\xEF\xBF\xBD.md");  // the look-alike: U+FFFD in a real UTF-8 name
  const auto nodes = tovrin::tree::scan_tree(root_);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].name, "dir\xFE\xFE");
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].path, root_ + "/dir\xFE\xFE/inner.md");
  // The two "bad" names lower-case alike and keep their listing order.
  std::set<std::string> bad = {nodes[1].path, nodes[2].path};
  EXPECT_EQ(bad, (std::set<std::string>{root_ + "/bad\xFF.md", root_ + "/bad\xEF\xBF\xBD.md"}));
  EXPECT_EQ(nodes[3].name, "ok-\xC3\xA9.md");
  // The reply is JSON whatever the names, and gives each its own text.
  const std::string json = tovrin::tree::to_json_text(nodes);
  const auto parsed = fw::core::parse_json_text(json);
  ASSERT_TRUE(std::holds_alternative<nlohmann::json>(parsed)) << std::get<std::string>(parsed);
  EXPECT_NE(json.find(R"("name":"dir\udcfe\udcfe")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("name":"bad\udcff.md")"), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"bad\xEF\xBF\xBD.md\""), std::string::npos) << json;
  EXPECT_EQ(std::get<nlohmann::json>(parsed)[0]["children"][0]["path"], root_ + "/dir\xFE\xFE/inner.md");
}

TEST(LowerCase, FullUnicodeMappingIndependentOfLocale) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"README.Md", "readme.md"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                  // ÉTÉ -> été
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                      // İ -> i + combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος (final)
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                    // ΣΑ -> σα
      {"\xCE\xA3", "\xCF\x83"},                                      // Σ alone -> σ
      {"\xCE\x91\xCE\xA3.md", "\xCE\xB1\xCF\x83.md"},              // ΑΣ.md: "." looked through, "m" follows
      {"\xCE\x91\xCE\xA3 1", "\xCE\xB1\xCF\x82 1"},                // ΑΣ 1: word ends
      {"STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"},                     // ß stays
      {"\xE2\x84\xAA", "k"},                                         // Kelvin sign
      {"bad\xFF", "bad\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(tovrin::tree::lower_case(c.in), c.out) << c.in;
}

TEST(CompareFileNodes, FoldersFirstThenLowerCasedBytes) {
  const auto file = [](const char* name) { return FileNode{name, name, false, {}}; };
  const auto dir = [](const char* name) { return FileNode{name, name, true, {FileNode{"x", "x", false, {}}}}; };
  const struct {
    FileNode a, b;
    int sign;
  } cases[] = {
      {dir("zeta"), file("a"), -1},
      {file("a"), dir("zeta"), 1},
      {file("a"), file("a.md"), -1},
      {file("10.md"), file("9.md"), -1},
      {file("A.md"), file("a.md"), 0},
      {file("_x.md"), file("A.md"), -1},
      {file("z"), file("\xC3\xA9"), -1},
  };
  for (const auto& c : cases) {
    const int got = tovrin::tree::compare_file_nodes(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.name << " vs " << c.b.name;
  }
}

TEST(FileNodeJson, KeysInOrderChildrenAlwaysPresentTextEscaped) {
  const std::vector<FileNode> nodes = {
      FileNode{"d", "/r/d", true, {FileNode{"q\"b\\s\n\x01", "/r/d/q\"b\\s\n\x01", false, {}}}},
      FileNode{"\xE4\xB8\xAD.md", "/r/\xE4\xB8\xAD.md", false, {}},
  };
  EXPECT_EQ(tovrin::tree::to_json_text(nodes),
            R"([{"name":"d","path":"/r/d","isDir":true,"children":[{"name":"q\"b\\s\n\u0001",)"
            R"("path":"/r/d/q\"b\\s\n\u0001","isDir":false,"children":[]}]},)"
            "{\"name\":\"\xE4\xB8\xAD.md\",\"path\":\"/r/\xE4\xB8\xAD.md\",\"isDir\":false,\"children\":[]}]");
  EXPECT_EQ(tovrin::tree::to_json_text({}), "[]");
}

TEST(FileNodeListing, GroupsSiblingsBreadthFirstAndGivesOnlyPathsThatAreNotJoined) {
  using std::string_literals::operator""s;
  const std::vector<FileNode> nodes = {
      FileNode{"d", "/r/d", true, {FileNode{"e", "/r/d/e", true, {FileNode{"x.md", "/r/d/e/x.md", false, {}}}},
                                   FileNode{"q\n.md", "/r/d/q\n.md", false, {}}}},
      FileNode{"cut", "/r/cut", true, {}},  // entered no more: the budget was spent
      FileNode{"\xE4\xB8\xAD.md", "/r/\xE4\xB8\xAD.md", false, {}},
      FileNode{"\xEF\xBF\xBD.md", "/r/\xFF.md", false, {}},
  };
  EXPECT_EQ(tovrin::tree::to_listing(nodes, "/r"),
            "dd\0dcut\0f\xE4\xB8\xAD.md\0F\xEF\xBF\xBD.md\0/r/\xFF.md\0\0"  // the root's entries
            "de\0fq\n.md\0\0"                                                 // d
            "\0"                                                                 // cut
            "fx.md\0\0"s);                                                       // d/e
  // A root ending in "/" is joined without a second one.
  EXPECT_EQ(tovrin::tree::to_listing({FileNode{"a", "/a", false, {}}, FileNode{"b", "//b", false, {}}}, "/"),
            "fa\0Fb\0//b\0\0"s);
  EXPECT_EQ(tovrin::tree::to_listing({}, "/r"), "\0"s);
}

TEST_F(ScanTest, CommandChecksTheRootFirst) {
  file("f.md");
  file("sub/x.md");
  link(at("missing"), "dangling");
  link(at("sub"), "sub-link");
  folder("empty");
  const struct {
    std::string root;
    std::string expected;  // the reply, or the error code
  } cases[] = {
      {at("f.md"), "notADir"},
      {at("missing"), "notADir"},
      {at("dangling"), "notADir"},
      {"", "notADir"},
      {root_ + std::string(1, '\0') + "/f.md", "notADir"},  // cut short at the NUL it would be a folder
      {at("empty"), "[]"},
      {at("sub-link"), R"([{"name":"x.md","path":")" + at("sub-link") + R"(/x.md","isDir":false,"children":[]}])"},
  };
  for (const auto& c : cases) {
    const auto reply = tovrin::commands::scan_tree_json(c.root);
    if (reply.ok()) {
      EXPECT_EQ(reply.value(), c.expected) << c.root;
    } else {
      EXPECT_EQ(reply.error().code, c.expected) << c.root;
      EXPECT_FALSE(reply.error().detail.has_value()) << c.root;
    }
  }
}

TEST_F(ScanTest, CommandReplyMatchesTheNodes) {
  file("a/b.md");
  file("c.txt");
  const auto listing = tovrin::commands::scan_tree_listing(root_);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing.value(), tovrin::tree::to_listing(tovrin::tree::scan_tree(root_), root_));
  EXPECT_EQ(tovrin::commands::scan_tree_listing(at("c.txt")).error().code, "notADir");
  const auto reply = tovrin::commands::scan_tree_json(root_);
  ASSERT_TRUE(reply.ok());
  const auto parsed = nlohmann::ordered_json::parse(reply.value());
  ASSERT_EQ(parsed.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& item : parsed[1].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "isDir", "children"}));
  EXPECT_EQ(parsed[1]["children"], nlohmann::ordered_json::array());
  EXPECT_EQ(parsed[0]["children"][0]["path"], root_ + "/a/b.md");
}

TEST_F(ScanTest, SameResultWithOneAndEightThreads) {
  // Wide and deep enough that the pool really splits the work.
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 8; ++j) {
      file("d" + std::to_string(i) + "/s" + std::to_string(j) + "/f" + std::to_string(i * j) + ".md");
      file("d" + std::to_string(i) + "/s" + std::to_string(j) + "/F" + std::to_string(i * j) + ".md");
    }
    file("d" + std::to_string(i) + "/top.md");
    folder("d" + std::to_string(i) + "/empty");
  }
  std::string single;
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    single = tovrin::commands::scan_tree_json(root_).value();
  }
  for (int run = 0; run < 3; ++run) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
    EXPECT_EQ(tovrin::commands::scan_tree_json(root_).value(), single);
  }
  EXPECT_EQ(nlohmann::json::parse(single).size(), 40u);
}

TEST_F(ScanTest, IsDirFollowsLinksAndNeverFails) {
  file("f.md");
  folder("d");
  link(at("d"), "d-link");
  link(at("f.md"), "f-link");
  link(at("missing"), "dangling");
  const struct {
    std::string path;
    bool expected;
  } cases[] = {
      {at("d"), true},
      {at("d-link"), true},
      {root_, true},
      {at("f.md"), false},
      {at("f-link"), false},
      {at("missing"), false},
      {at("dangling"), false},
      {"", false},
      {root_ + std::string(1, '\0') + "/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tovrin::commands::is_dir(c.path), c.expected) << c.path;
}

}  // namespace
