#include "download_target.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tarion2::platform::gtk::DownloadFolder;
using tarion2::platform::gtk::PartFile;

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

TEST(NumberedFileName, ShortensALongStemOnACharacterBoundaryKeepingNumberAndExtension) {
    const std::string ascii(300, 'a');
    const std::string korean = [] {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            text += "키";
        }
        return text;
    }();
    const struct {
        std::string name;
        unsigned number;
        std::string ending;
    } cases[] = {
        {ascii + ".sav", 0, "a.sav"},
        {ascii + ".sav", 1, "a (1).sav"},
        {ascii + ".sav", 123, "a (123).sav"},
        {korean + ".sav", 0, "키.sav"},
        {korean + ".sav", 7, "키 (7).sav"},
        {ascii, 2, "a (2)"},
        {"short." + ascii, 1, "a (1)"}, // too long to be an extension
    };
    for (const auto& c : cases) {
        const auto numbered = tarion2::platform::gtk::numbered_file_name(c.name, c.number);
        EXPECT_LE(numbered.size(), 255u) << c.name;
        EXPECT_GE(numbered.size(), 250u) << "shortened no more than needed: " << numbered;
        EXPECT_TRUE(numbered.ends_with(c.ending)) << numbered;
        EXPECT_EQ(numbered.substr(0, 10), c.name.substr(0, 10));
    }
    const std::string fits(251, 'b');
    EXPECT_EQ(tarion2::platform::gtk::numbered_file_name(fits + ".sav", 0), fits + ".sav") << "255 bytes fit as they are";
}

TEST(NumberedFileName, MeasuresTheNameAsItIsStored) {
    // Stored in an encoding of its own, the name takes twice the bytes.
    const auto twice = [](std::string_view name) { return std::string(name) + std::string(name); };
    const auto numbered = tarion2::platform::gtk::numbered_file_name(std::string(200, 'a') + ".sav", 1, twice);
    EXPECT_LE(numbered.size(), 255u);
    EXPECT_TRUE(numbered.ends_with(" (1).sav")) << numbered;
}

class PartFileTest : public testing::Test {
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
    static std::vector<std::string> names_in(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Writes `content` as a download would and publishes it under `name`.
    static fs::path save(const std::vector<DownloadFolder>& folders, const std::string& name, const std::string& content) {
        auto part = PartFile::create(folders);
        EXPECT_TRUE(part) << part.error().message;
        write(part.value().path(), content);
        auto saved = std::move(part).value().publish(name);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved.value();
    }

    fs::path root_;
};

TEST_F(PartFileTest, WritesUnderAHiddenPartNameUntilPublished) {
    const auto part = PartFile::create({{root_, false}});
    ASSERT_TRUE(part) << part.error().message;
    const auto name = part.value().path().filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.tarion2-[a-z0-9]{8}\.part)"))) << name;
    EXPECT_EQ(part.value().folder(), root_);
    EXPECT_EQ(fs::file_size(part.value().path()), 0u);
    EXPECT_EQ(names_in(root_), std::vector<std::string>{name}) << "nothing under the save's own name yet";
}

TEST_F(PartFileTest, TakesTheFirstFreeNameAndLeavesTakenOnesAlone) {
    const fs::path downloads = root_ / "Downloads";
    const std::vector<DownloadFolder> folders{{downloads, true}};
    const std::vector<std::string> expected{"game (1).sav", "game (2).sav", "game (3).sav", "game.sav"};
    for (const char* name : {"game.sav", "game (1).sav", "game (2).sav", "game (3).sav"}) {
        EXPECT_EQ(save(folders, "game.sav", name), downloads / name);
    }
    EXPECT_EQ(names_in(downloads), expected) << "no part file is left";
    for (const auto& name : expected) {
        EXPECT_EQ(read(downloads / name), name) << "never overwritten";
    }
}

TEST_F(PartFileTest, FillsAGapInTheNumbering) {
    write(root_ / "game.sav", "first");
    write(root_ / "game (2).sav", "third");
    EXPECT_EQ(save({{root_, false}}, "game.sav", "second"), root_ / "game (1).sav");
}

TEST_F(PartFileTest, ATakenNameIsTakenWhateverItIs) {
    fs::create_directories(root_ / "game.sav");                    // a folder
    fs::create_symlink(root_ / "nowhere", root_ / "game (1).sav"); // a dangling link
    EXPECT_EQ(save({{root_, false}}, "game.sav", "x"), root_ / "game (2).sav");
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(PartFileTest, ALongNameIsShortenedEveryTime) {
    const std::string name = std::string(260, 'x') + ".sav";
    for (unsigned number = 0; number < 3; ++number) {
        const auto saved = save({{root_, false}}, name, "x");
        EXPECT_EQ(saved.filename(), tarion2::platform::gtk::numbered_file_name(name, number));
    }
}

TEST_F(PartFileTest, IsRemovedUnlessPublished) {
    fs::path written;
    {
        auto part = PartFile::create({{root_, false}});
        ASSERT_TRUE(part) << part.error().message;
        written = part.value().path();
        write(written, "half of it");
    }
    EXPECT_FALSE(fs::exists(written));

    auto part = PartFile::create({{root_, false}});
    ASSERT_TRUE(part) << part.error().message;
    auto discarded = std::move(part).value();
    discarded.discard();
    EXPECT_TRUE(names_in(root_).empty());
}

TEST_F(PartFileTest, CreatesTheDownloadsFolderWithItsParents) {
    const fs::path downloads = root_ / "a" / "b" / "Downloads";
    EXPECT_EQ(save({{downloads, true}}, "game.sav", "x"), downloads / "game.sav");
}

TEST_F(PartFileTest, FallsBackToTheNextFolderAndReportsEveryFailure) {
    write(root_ / "file", "not a folder");
    const fs::path blocked = root_ / "file" / "Downloads"; // cannot be created, not even by root
    const fs::path home = root_ / "home";
    fs::create_directories(home);

    EXPECT_EQ(save({{blocked, true}, {home, false}}, "game.sav", "x"), home / "game.sav");

    const auto failed = PartFile::create({{blocked, true}, {root_ / "missing-home", false}});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find(blocked.string()), std::string::npos) << failed.error().message;
    EXPECT_NE(failed.error().message.find((root_ / "missing-home").string()), std::string::npos) << failed.error().message;
    EXPECT_FALSE(fs::exists(root_ / "missing-home")) << "the home folder is never created";
}

TEST_F(PartFileTest, PublishingFailsWhenThePartFileIsGone) {
    auto part = PartFile::create({{root_, false}});
    ASSERT_TRUE(part) << part.error().message;
    fs::remove(part.value().path());
    const auto published = std::move(part).value().publish("game.sav");
    ASSERT_FALSE(published);
    EXPECT_NE(published.error().message.find(root_.string()), std::string::npos) << published.error().message;
    EXPECT_TRUE(names_in(root_).empty());
}

TEST_F(PartFileTest, KeepsTheNameInsideTheFolder) {
    const auto name = tarion2::platform::gtk::download_file_name("../escape.sav");
    EXPECT_EQ(save({{root_ / "Downloads", true}}, name, "x"), root_ / "Downloads" / "escape.sav");
    EXPECT_FALSE(fs::exists(root_ / "escape.sav"));
}

TEST(HasRoom, TellsWhetherTheFolderHasTheSpace) {
    const auto folder = fs::temp_directory_path();
    EXPECT_TRUE(tarion2::platform::gtk::has_room(folder, 0));
    EXPECT_FALSE(tarion2::platform::gtk::has_room(folder, UINT64_MAX));
}

} // namespace
