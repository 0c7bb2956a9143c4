#include "download_target.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarion2::platform::gtk::DownloadFolder;
using tarion2::platform::gtk::PartFile;

class PartFileTest : public TempFolderTest {
protected:
    // Writes `content` as a download would and publishes it under `name`.
    static fs::path save(const std::vector<DownloadFolder>& folders, const std::string& name, const std::string& content) {
        auto part = PartFile::create(folders);
        EXPECT_TRUE(part) << part.error().message;
        write(part.value().path(), content);
        auto saved = std::move(part).value().publish(name);
        EXPECT_TRUE(saved) << saved.error().message;
        return saved.value();
    }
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
        EXPECT_EQ(saved.filename(), tarion2::numbered_file_name(name, number));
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
    const auto name = tarion2::download_file_name("../escape.sav");
    EXPECT_EQ(save({{root_ / "Downloads", true}}, name, "x"), root_ / "Downloads" / "escape.sav");
    EXPECT_FALSE(fs::exists(root_ / "escape.sav"));
}

// The folder is opened once: swapped for a link to another folder while the save is written
// (by whoever may write where it lies), it is still the folder the save goes to.
TEST_F(PartFileTest, StaysInTheFolderItWasStartedInWhateverIsPutInItsPlace) {
    const fs::path downloads = root_ / "Downloads";
    fs::create_directories(root_ / "elsewhere");
    auto part = PartFile::create({{downloads, true}});
    ASSERT_TRUE(part) << part.error().message;
    write(part.value().path(), "the save");
    fs::rename(downloads, root_ / "moved");
    fs::create_directory_symlink(root_ / "elsewhere", downloads);

    const auto saved = std::move(part).value().publish("game.sav");
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(names_in(root_ / "moved"), std::vector<std::string>{"game.sav"});
    EXPECT_EQ(read(root_ / "moved" / "game.sav"), "the save");
    EXPECT_TRUE(names_in(root_ / "elsewhere").empty());
}

TEST_F(PartFileTest, PartFilesOfInterruptedSavesAreRemovedAndNothingElse) {
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        std::chrono::hours age;
        bool removed;
    } cases[] = {
        {".tarion2-old00000.part", 25h, true},
        {".tarion2-older000.part", 24h * 400, true},
        {".tarion2-recent00.part", 23h, false}, // a save may still be writing it
        {".tarion2-new00000.part", 0h, false},
        {".tarion2-OLD00000.part", 25h, false}, // not a name this program gives
        {"tarion2-old00000.part", 25h, false},
        {".tarion2-old00000.part.sav", 25h, false},
        {"game.sav", 25h, false},
    };
    for (const auto& c : cases) {
        write(root_ / c.name, "x");
        const auto when = fs::file_time_type::clock::now() - c.age;
        fs::last_write_time(root_ / c.name, when);
    }
    // Named like one but no file of its own: a folder, a link to an old file.
    fs::create_directories(root_ / ".tarion2-folder00.part");
    fs::create_symlink(root_ / ".tarion2-old00000.part", root_ / ".tarion2-link0000.part");
    fs::last_write_time(root_ / ".tarion2-folder00.part", fs::file_time_type::clock::now() - 48h);

    EXPECT_EQ(tarion2::platform::gtk::remove_left_over_part_files(root_), 2u);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(root_ / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(root_ / ".tarion2-folder00.part"));
    EXPECT_TRUE(fs::is_symlink(root_ / ".tarion2-link0000.part"));
}

TEST_F(PartFileTest, APartFileTakingItsNameIsNotRemovedWithTheLeftOvers) {
    using namespace std::chrono_literals;
    write(root_ / ".tarion2-complete.part", "the save");
    write(root_ / ".tarion2-complete.name", tarion2::publication_record_text({"game.sav", "game.sav"}));
    fs::last_write_time(root_ / ".tarion2-complete.part", fs::file_time_type::clock::now() - 48h);
    EXPECT_EQ(tarion2::platform::gtk::remove_left_over_part_files(root_), 0u);
    EXPECT_TRUE(fs::exists(root_ / ".tarion2-complete.part"));
}

TEST(HasRoom, TellsWhetherTheFolderHasTheSpace) {
    const auto folder = fs::temp_directory_path();
    EXPECT_TRUE(tarion2::platform::gtk::has_room(folder, 0));
    EXPECT_FALSE(tarion2::platform::gtk::has_room(folder, UINT64_MAX));
}

} // namespace
