/*
 * Checks the text-only path helpers against tables of cases, and each failure message names the
 * input. Names and parents split at the last '/', trailing separators are trimmed except for the
 * root, and IsInsideFolder compares whole components rather than characters.
 */
#include "system/Path.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A trailing slash gives an empty last component and a parent equal to the path without that
// slash. A path with no slash, including the empty path, has parent "." and an empty folder
// prefix.
TEST(PathText, NamesAndParentsSplitAtTheLastSeparator) {
    struct Case {
        std::string Path;
        std::string Last;
        std::string Parent;
        std::string Folder; // FolderWithSeparator
    };
    const Case cases[] = {
        {"/data/Photos", "Photos", "/data", "/data/"},
        {"/data/Photos/", "", "/data/Photos", "/data/Photos/"},
        {"/Photos", "Photos", "/", "/"},
        {"/", "", "/", "/"},
        {"corvane", "corvane", ".", ""},
        {"", "", ".", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastComponent(c.Path), c.Last) << c.Path;
        EXPECT_EQ(ParentPath(c.Path), c.Parent) << c.Path;
        EXPECT_EQ(FolderWithSeparator(c.Path), c.Folder) << c.Path;
    }
}

// Each trimmed form is also fed back in: WithTrailingSeparator must agree with
// AddTrailingSeparator working in place, and JoinPath must insert exactly the separator those
// give. This covers the root and the empty path as well.
TEST(PathText, TrailingSeparatorsGoButTheRootStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data///", "/data"}, {"/data", "/data"}, {"/", "/"}, {"///", "/"}, {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(WithoutTrailingSeparators(path), expected) << path;
        std::string with = expected;
        AddTrailingSeparator(with);
        EXPECT_EQ(WithTrailingSeparator(expected), with) << path;
        EXPECT_EQ(JoinPath(expected, "Photos"), with + "Photos") << path;
    }
}

// "/usrx" and "/usr-local" begin with the text "/usr" yet lie outside it, so a plain prefix test
// would accept them. The empty path is inside nothing, and a folder counts as inside itself.
TEST(PathText, InsideMeansTheFolderOrBelowItNeverANameThatOnlyBeginsTheSame) {
    struct Case {
        std::string Path;
        std::string Folder;
        bool Inside;
    };
    const Case cases[] = {
        {"/usr", "/usr", true},
        {"/usr/bin", "/usr", true},
        {"/usrx", "/usr", false},
        {"/usr-local", "/usr", false},
        {"/us", "/usr", false},
        {"/home/a", "/", true},
        {"/", "/", true},
        {"", "/", false},
        {"/data/x", "/data/x/y", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInsideFolder(c.Path, c.Folder), c.Inside) << c.Path << " in " << c.Folder;
    }
}

} // namespace
} // namespace corvane
