// Numbered file names of sequences: the frame number in a name, and the frames present.
#include "cli/frame_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace quivera {

namespace {

struct NameCase {
    const char* pattern;
    long long frame;
    const char* name;
};

TEST(FramePattern, NamesEachFrame) {
    const NameCase cases[] = {
        {"shot.####.exr", 7, "shot.0007.exr"},
        {"shot.%04d.exr", 7, "shot.0007.exr"},
        {"shot.%d.exr", 7, "shot.7.exr"},
        {"shot.##.exr", 12345, "shot.12345.exr"},  // wider numbers keep every digit
        {"shot.####.exr", -3, "shot.-0003.exr"},
        {"take#2/shot.####.png", 5, "take#2/shot.0005.png"},  // the last pattern counts
        {"shot.####.%02d.png", 5, "shot.####.05.png"},
        {"plain.png", 5, "plain.png"},
        {"100%.png", 5, "100%.png"},
        {"hazy 50%dark.png", 5, "hazy 50%dark.png"},  // a word, not a number
        {"shot_%d_v2.png", 5, "shot_5_v2.png"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(FrameFileName(c.pattern, c.frame), c.name) << c.pattern;
        EXPECT_EQ(HasFramePattern(c.pattern), std::string(c.pattern) != c.name) << c.pattern;
    }
}

TEST(FramePattern, FindsTheFramesPresentSpelledAsThePatternSpellsThem) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() /
        ("quivera-pattern-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    for (const char* name :
         {"shot.0012.exr", "shot.0007.exr", "shot.0009.exr", "shot.07.exr", "shot.00003.exr",
          "shot.0001.exr.bak", "other.0001.exr", "shot.00x1.exr", "wide.00000000000000000042.exr"})
        std::fclose(std::fopen((folder / name).string().c_str(), "wb"));
    long long first = 0, last = 0;
    std::string error;
    ASSERT_TRUE(FramesPresent((folder / "shot.####.exr").string(), first, last, error));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 12);
    ASSERT_TRUE(FramesPresent((folder / "shot.%02d.exr").string(), first, last, error));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 7);
    // Padding wider than the 18 digits a frame number may have.
    ASSERT_TRUE(
        FramesPresent((folder / "wide.####################.exr").string(), first, last, error));
    EXPECT_EQ(first, 42);
    EXPECT_EQ(last, 42);
    EXPECT_FALSE(FramesPresent((folder / "take.####.exr").string(), first, last, error));
    EXPECT_EQ(error, "") << "none present is no error";
    EXPECT_FALSE(FramesPresent((folder / "shot.exr").string(), first, last, error));
    EXPECT_EQ(error, "");

    // A folder that cannot be listed is an error that names it, not a sequence without frames.
    for (const fs::path& unreadable : {folder / "missing", folder / "shot.0007.exr"}) {
        const std::string pattern = (unreadable / "shot.####.exr").string();
        const std::string folderOfPattern = pattern.substr(0, pattern.size() - 13);
        EXPECT_FALSE(FramesPresent(pattern, first, last, error)) << pattern;
        EXPECT_NE(error.find("cannot list the folder " + folderOfPattern), std::string::npos)
            << error;
    }
    fs::remove_all(folder);
}

}  // namespace

}  // namespace quivera
