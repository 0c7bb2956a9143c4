#include "download_target.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tarion2::platform::gtk::DownloadFolder;

TEST(DownloadFileName, KeepsTheLastComponentOfTheSuggestedName) {
    const struct {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"game.sav", "game.sav"},
        {"세이브 1.sav", "세이브 1.sav"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"folder/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::platform::gtk::download_file_name(c.suggested), c.name) << c.suggested;
    }
}

TEST(NumberedFileName, PutsTheNumberBeforeTheLastExtension) {
    const struct {
        const char* name;
        unsigned number;
        const char* numbered;
    } cases[] = {
        {"game.sav", 0, "game.sav"},
        {"game.sav", 1, "game (1).sav"},
        {"game.sav", 12, "game (12).sav"},
        {"game (1).sav", 1, "game (1) (1).sav"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 3, "README (3)"},
        {".config", 1, ".config (1)"},
        {".hidden.sav", 1, ".hidden (1).sav"},
        {"name.", 1, "name (1)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::platform::gtk::numbered_file_name(c.name, c.number), c.numbered) << c.name << " " << c.number;
    }
}

class ReserveDownload : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tarion2-download-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    fs::path root_;
};

TEST_F(ReserveDownload, TakesTheFirstFreeNameAndLeavesTakenOnesAlone) {
    const fs::path downloads = root_ / "Downloads";
    const std::vector<DownloadFolder> folders{{downloads, true}};
    const char* expected[] = {"game.sav", "game (1).sav", "game (2).sav", "game (3).sav"};
    for (const char* name : expected) {
        const auto reserved = tarion2::platform::gtk::reserve_download(folders, "game.sav");
        ASSERT_TRUE(reserved) << reserved.error().message;
        EXPECT_EQ(reserved.value(), downloads / name);
        EXPECT_TRUE(fs::is_regular_file(reserved.value()));
        EXPECT_EQ(fs::file_size(reserved.value()), 0u);
        write(reserved.value(), name);
    }
    for (const char* name : expected) {
        EXPECT_EQ(read(downloads / name), name) << "never overwritten";
    }
}

TEST_F(ReserveDownload, FillsAGapInTheNumbering) {
    write(root_ / "game.sav", "first");
    write(root_ / "game (2).sav", "third");
    const auto reserved = tarion2::platform::gtk::reserve_download({{root_, false}}, "game.sav");
    ASSERT_TRUE(reserved) << reserved.error().message;
    EXPECT_EQ(reserved.value(), root_ / "game (1).sav");
}

TEST_F(ReserveDownload, ATakenNameIsTakenWhateverItIs) {
    fs::create_directories(root_ / "game.sav");                    // a folder
    fs::create_symlink(root_ / "nowhere", root_ / "game (1).sav"); // a dangling link: creating would follow it
    const auto reserved = tarion2::platform::gtk::reserve_download({{root_, false}}, "game.sav");
    ASSERT_TRUE(reserved) << reserved.error().message;
    EXPECT_EQ(reserved.value(), root_ / "game (2).sav");
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(ReserveDownload, CreatesTheDownloadsFolderWithItsParents) {
    const fs::path downloads = root_ / "a" / "b" / "Downloads";
    const auto reserved = tarion2::platform::gtk::reserve_download({{downloads, true}}, "game.sav");
    ASSERT_TRUE(reserved) << reserved.error().message;
    EXPECT_EQ(reserved.value(), downloads / "game.sav");
}

TEST_F(ReserveDownload, FallsBackToTheNextFolderAndReportsEveryFailure) {
    write(root_ / "file", "not a folder");
    const fs::path blocked = root_ / "file" / "Downloads"; // cannot be created, not even by root
    const fs::path home = root_ / "home";
    fs::create_directories(home);

    const auto fallback = tarion2::platform::gtk::reserve_download({{blocked, true}, {home, false}}, "game.sav");
    ASSERT_TRUE(fallback) << fallback.error().message;
    EXPECT_EQ(fallback.value(), home / "game.sav");

    const auto failed = tarion2::platform::gtk::reserve_download({{blocked, true}, {root_ / "missing-home", false}}, "game.sav");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find(blocked.string()), std::string::npos) << failed.error().message;
    EXPECT_NE(failed.error().message.find((root_ / "missing-home").string()), std::string::npos) << failed.error().message;
    EXPECT_FALSE(fs::exists(root_ / "missing-home")) << "the home folder is never created";
}

TEST_F(ReserveDownload, KeepsTheNameInsideTheFolder) {
    const auto reserved = tarion2::platform::gtk::reserve_download({{root_ / "Downloads", true}}, "../escape.sav");
    ASSERT_TRUE(reserved) << reserved.error().message;
    EXPECT_EQ(reserved.value(), root_ / "Downloads" / "escape.sav");
    EXPECT_FALSE(fs::exists(root_ / "escape.sav"));
}

} // namespace
