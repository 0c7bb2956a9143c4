// Finishing saves interrupted as they took their name, with records and part files as a crash
// leaves them and as an attacker who may write in the folder crafts them.
#include "interrupted_saves.hpp"
#include "folder.hpp"
#include "publication_record.hpp"
#include "save_rules.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarion2::FileIdentity;
using tarion2::platform::gtk::FinishingPass;
using namespace std::string_literals;

constexpr std::time_t two_days = 2 * 24 * 3600;
constexpr std::time_t year_2001 = 978307200;

struct stat status_of(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

FileIdentity identity_of(const fs::path& path) {
    return tarion2::platform::gtk::identity_of(status_of(path));
}

void set_time(const fs::path& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Everything under `root`: each entry's kind and inode, and a file's content and time, so
// that a file created, removed, replaced or touched shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto status = status_of(entry.path());
        std::string what = std::to_string(status.st_mode & S_IFMT) + " inode " + std::to_string(status.st_ino);
        if (!S_ISDIR(status.st_mode)) {
            what += " at " + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
        }
        if (S_ISREG(status.st_mode)) {
            std::ifstream file(entry.path(), std::ios::binary);
            what += " holding " + std::string(std::istreambuf_iterator<char>(file), {});
        } else if (S_ISLNK(status.st_mode)) {
            what += " to " + fs::read_symlink(entry.path()).string();
        }
        entries[entry.path().lexically_relative(root).string()] = what;
    }
    return entries;
}

// A record as this program writes it, or as anyone may write one, names unchecked.
std::string record_text(const std::string& requested, const std::string& reserved,
                        std::optional<FileIdentity> reservation = std::nullopt) {
    return tarion2::publication_record_text({requested, reserved, reservation});
}

class InterruptedSavesTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        downloads_ = root_ / "Downloads";
        home_ = root_ / "home";
        fs::create_directories(downloads_);
        fs::create_directories(home_ / ".config" / "autostart");
        write(home_ / ".bashrc", "the user's");
        write(home_ / "notes.txt", "");
    }

    void empty_downloads() {
        fs::remove_all(downloads_);
        fs::create_directories(downloads_);
    }
    static std::string part_name(const std::string& letters) { return ".tarion2-" + letters + ".part"; }
    static std::string record_name(const std::string& letters) { return ".tarion2-" + letters + ".name"; }

    // The record `letters` (8 letters or digits) in Downloads saying `text`, two days old,
    // beside its complete part file.
    fs::path record(const std::string& letters, const std::string& text) {
        write(downloads_ / part_name(letters), "the save " + letters);
        const auto path = downloads_ / record_name(letters);
        write(path, text);
        set_time(path, std::time(nullptr) - two_days);
        return path;
    }

    FinishingPass pass() {
        warnings_.clear();
        return tarion2::platform::gtk::finish_interrupted_saves(
            downloads_, {}, [this](const std::string& message) { warnings_.push_back(message); });
    }

    fs::path downloads_;
    fs::path home_;
    std::vector<std::string> warnings_;
};

// Each case leaves one thing in Downloads that is not a record of this program's, or not with
// a part file of its own: it is left as it is, told once, and nothing outside changes.
TEST_F(InterruptedSavesTest, WhatIsNotARecordOfThisProgramIsLeftAloneAndNothingOutsideChanges) {
    const auto names = [](const std::string& requested, const std::string& reserved) {
        return "tarion2 publication\n"s + requested + '\0' + reserved + '\0';
    };
    const auto valid = record_text("game.sav", "game.sav");
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"an absolute requested name: an autostart entry",
         [&] { record("autostrt", names((home_ / ".config/autostart/evil.desktop").string(), "evil.desktop")); }},
        {"a requested name in the folder above", [&] { record("escape00", names("../escape.sav", "escape.sav")); }},
        {"a requested name that climbs through a subfolder",
         [&] { record("escape01", names("sub/../../escape.sav", "escape.sav")); }},
        {"a reserved name in the folder above", [&] { record("escape02", names("escape.sav", "../escape.sav")); }},
        {"an absolute reserved name", [&] { record("escape03", names("escape.sav", (home_ / "escape.sav").string())); }},
        {"the folder above reserved", [&] { record("escape04", names("game.sav", "..")); }},
        {"a line break in its names", [&] { record("linebrk0", names("line\nbreak.sav", "line\nbreak.sav")); }},
        {"a reserved name longer than a name may be", [&] { record("toolong0", names("game.sav", std::string(256, 'x'))); }},
        {"a reserved name that is no numbered form of the requested one",
         [&] { record("bashrc00", names("game.sav", ".bashrc")); }},
        {"a huge record", [&] { record("huge0000", names(std::string(5000, 'x'), "x")); }},
        {"a record cut short long ago, empty", [&] { record("empty000", ""); }},
        {"a record cut short in its header", [&] { record("header00", "tarion2 publ"); }},
        {"a record that is a link to a record elsewhere",
         [&] {
             write(home_ / "record", valid);
             write(downloads_ / part_name("symlink0"), "the save");
             fs::create_symlink(home_ / "record", downloads_ / record_name("symlink0"));
         }},
        {"a record that is a FIFO",
         [&] {
             write(downloads_ / part_name("fifo0000"), "the save");
             ::mkfifo((downloads_ / record_name("fifo0000")).c_str(), 0600);
         }},
        {"a record that is a folder",
         [&] {
             write(downloads_ / part_name("folder00"), "the save");
             fs::create_directory(downloads_ / record_name("folder00"));
         }},
        {"a record with another name elsewhere",
         [&] {
             write(home_ / "record", valid);
             write(downloads_ / part_name("hardlink"), "the save");
             fs::create_hard_link(home_ / "record", downloads_ / record_name("hardlink"));
         }},
        {"a part file that is a link to a file of the user's",
         [&] {
             record("partlink", valid);
             fs::remove(downloads_ / part_name("partlink"));
             fs::create_symlink(home_ / ".bashrc", downloads_ / part_name("partlink"));
         }},
        {"a part file that is a FIFO",
         [&] {
             record("partfifo", valid);
             fs::remove(downloads_ / part_name("partfifo"));
             ::mkfifo((downloads_ / part_name("partfifo")).c_str(), 0600);
         }},
        {"a part file that is a folder",
         [&] {
             record("partdir0", valid);
             fs::remove(downloads_ / part_name("partdir0"));
             fs::create_directory(downloads_ / part_name("partdir0"));
         }},
        {"a part file with another name: a file of the user's elsewhere",
         [&] {
             record("parthard", valid);
             fs::remove(downloads_ / part_name("parthard"));
             fs::create_hard_link(home_ / ".bashrc", downloads_ / part_name("parthard"));
         }},
    };
    for (const auto& c : cases) {
        empty_downloads();
        c.make();
        const auto before = snapshot(root_);
        const auto done = pass();
        EXPECT_EQ(snapshot(root_), before) << c.what;
        EXPECT_TRUE(done.finished.empty()) << c.what;
        EXPECT_EQ(done.not_ours, 1u) << c.what;
        EXPECT_EQ(warnings_.size(), 1u) << c.what;
        for (const auto& warning : warnings_) {
            EXPECT_NE(warning.find("left alone in " + downloads_.string()), std::string::npos) << warning;
        }
    }
    if (!root) {
        std::cout << "not root: records and part files of another user are not tried\n";
        return;
    }
    for (const char* whose : {"the record", "the part file"}) {
        empty_downloads();
        const auto path = record("another0", valid);
        ASSERT_EQ(::chown(whose == "the record"s ? path.c_str() : (downloads_ / part_name("another0")).c_str(), 65534, 65534), 0);
        const auto before = snapshot(root_);
        EXPECT_EQ(pass().not_ours, 1u) << whose;
        EXPECT_EQ(snapshot(root_), before) << whose << " another user's";
    }
}

// Whatever lies under the name a record reserved, the save replaces it only while it is the
// empty file made for that record; else the save takes the next free name.
TEST_F(InterruptedSavesTest, TheReservedNameIsReplacedOnlyWhileItIsProvablyTheRecordsReservation) {
    const auto game = downloads_ / "game.sav";
    const auto none = [] { return std::optional<FileIdentity>(); };
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<std::optional<FileIdentity>()> under_the_name; // what the record names, if anything
        std::time_t record_time;
        const char* saved_as;
        bool needs_root = false;
    } cases[] = {
        {"the record's own reservation",
         [&] {
             write(game, "");
             return identity_of(game);
         },
         0, "game.sav"},
        {"nothing: killed before the reservation", none, 0, "game.sav"},
        {"a user's empty file, the record dated back to 2001",
         [&] {
             write(game, "");
             return std::optional<FileIdentity>();
         },
         year_2001, "game (1).sav"},
        {"a user's empty file, named by its inode but another time: a file made again under a reused number",
         [&] {
             write(game, "");
             auto named = identity_of(game);
             named.modified_seconds -= 1;
             return std::optional(named);
         },
         0, "game (1).sav"},
        {"a user's file with content, named by its identity",
         [&] {
             write(game, "the user's");
             return identity_of(game);
         },
         0, "game (1).sav"},
        {"an empty file with another name too, named by its identity",
         [&] {
             fs::create_hard_link(home_ / "notes.txt", game);
             return identity_of(game);
         },
         0, "game (1).sav"},
        {"a link to a user's empty file, named by its identity",
         [&] {
             fs::create_symlink(home_ / "notes.txt", game);
             return identity_of(game);
         },
         0, "game (1).sav"},
        {"a FIFO, named by its identity",
         [&] {
             ::mkfifo(game.c_str(), 0600);
             return identity_of(game);
         },
         0, "game (1).sav"},
        {"another user's empty file, named by its identity",
         [&] {
             write(game, "");
             EXPECT_EQ(::chown(game.c_str(), 65534, 65534), 0);
             return identity_of(game);
         },
         0, "game (1).sav", true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) {
            std::cout << "not root, so not tried: " << c.what << "\n";
            continue;
        }
        empty_downloads();
        const auto named = c.under_the_name();
        const auto replaced = c.saved_as == "game.sav"s;
        const auto before = snapshot(root_);
        const auto path = record("interrup", record_text("game.sav", "game.sav", named));
        if (c.record_time != 0) {
            set_time(path, c.record_time);
        }

        const auto done = pass();
        EXPECT_EQ(done.finished, std::vector<fs::path>{downloads_ / c.saved_as}) << c.what;
        EXPECT_EQ(read(downloads_ / c.saved_as), "the save interrup") << c.what;
        auto after = snapshot(root_);
        after.erase("Downloads/"s + c.saved_as);
        auto expected = before;
        if (replaced) {
            expected.erase("Downloads/game.sav");
        }
        EXPECT_EQ(after, expected) << c.what << ": no part file or record left, nothing else changed";
    }
}

TEST_F(InterruptedSavesTest, ARecordWhosePartFileTookItsNameGoesAndNothingElse) {
    const auto path = record("renamed0", record_text("game.sav", "game.sav"));
    fs::rename(downloads_ / part_name("renamed0"), downloads_ / "game.sav");
    const auto done = pass();
    EXPECT_TRUE(done.finished.empty());
    EXPECT_EQ(names_in(downloads_), std::vector<std::string>{"game.sav"});
    EXPECT_EQ(read(downloads_ / "game.sav"), "the save renamed0");
}

// A record is made empty, locked and then written; one being made, and one whose save runs,
// are left to that save, and the name a running save claims is never taken, whatever a dead
// record says of the file under it.
TEST_F(InterruptedSavesTest, ARunningSavesRecordAndReservationAreLeftToIt) {
    const auto made = downloads_ / record_name("beingmad");
    write(downloads_ / part_name("beingmad"), "the save being made");
    write(made, "");
    const auto before = snapshot(root_);
    auto done = pass();
    EXPECT_EQ(snapshot(root_), before) << "a record being made, and its part file, stay";
    EXPECT_EQ(done.not_ours, 0u);
    EXPECT_TRUE(warnings_.empty()) << warnings_[0];
    const tarion2::platform::gtk::FileDescriptor making(::open(made.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(::flock(making.get(), LOCK_EX | LOCK_NB), 0) << "its save can still lock it";

    for (const bool copies_identity : {false, true}) {
        empty_downloads();
        const auto reservation = downloads_ / "game.sav";
        write(reservation, "");
        const auto reserved = identity_of(reservation);
        const auto running = record("running0", record_text("game.sav", "game.sav", identity_of(reservation)));
        const tarion2::platform::gtk::FileDescriptor held(::open(running.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
        const auto claim = copies_identity ? std::optional(identity_of(reservation)) : std::nullopt;
        record("deadrec0", record_text("game.sav", "game.sav", claim));

        done = pass();
        EXPECT_EQ(done.finished, std::vector<fs::path>{downloads_ / "game (1).sav"}) << copies_identity;
        EXPECT_EQ(read(reservation), "") << "the running save's reservation is still there";
        EXPECT_EQ(identity_of(reservation), reserved);
        EXPECT_TRUE(fs::exists(running));
        EXPECT_TRUE(fs::exists(downloads_ / part_name("running0")));
    }

    // A running save that has recorded its name but not yet reserved it: the name is its.
    empty_downloads();
    write(downloads_ / "game.sav", "the user's");
    const auto claiming = record("claimin0", record_text("game.sav", "game (1).sav"));
    const tarion2::platform::gtk::FileDescriptor held(::open(claiming.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    record("deadrec1", record_text("game.sav", "game.sav"));
    EXPECT_EQ(pass().finished, std::vector<fs::path>{downloads_ / "game (2).sav"});
    EXPECT_FALSE(fs::exists(downloads_ / "game (1).sav"));
}

// As a save on FAT writes its record: made locked, written once, its reservation's identity
// added once made. Held, it is a claim on its name; let go, it is an interrupted save's.
TEST_F(InterruptedSavesTest, ARecordAsASaveWritesItIsFoundWithTheIdentityOfItsReservation) {
    using tarion2::platform::gtk::FoundRecord;
    using tarion2::platform::gtk::PublicationRecord;
    const auto folder = tarion2::platform::gtk::open_folder(downloads_);
    ASSERT_TRUE(folder);
    write(downloads_ / part_name("written0"), "the save");
    const tarion2::PublicationIntent intent{"game.sav", "game.sav"};
    auto made = intent;
    {
        auto created = PublicationRecord::create(folder.value().get(), downloads_, part_name("written0"));
        ASSERT_TRUE(created) << created.error().message;
        auto record = std::move(created).value();
        ASSERT_TRUE(record.write(intent));
        write(downloads_ / "game.sav", "");
        made.reservation = identity_of(downloads_ / "game.sav");
        ASSERT_TRUE(record.add_reservation(*made.reservation));
        EXPECT_EQ(read(downloads_ / record_name("written0")), record_text("game.sav", "game.sav", made.reservation));

        const auto held = PublicationRecord::find(folder.value().get(), downloads_, record_name("written0"));
        EXPECT_EQ(held.state, FoundRecord::State::held);
        ASSERT_TRUE(held.claim);
        EXPECT_EQ(held.claim->reserved, "game.sav");
        EXPECT_FALSE(PublicationRecord::create(folder.value().get(), downloads_, part_name("written0")))
            << "one record for a part file";
    }
    const auto found = PublicationRecord::find(folder.value().get(), downloads_, record_name("written0"));
    ASSERT_EQ(found.state, FoundRecord::State::interrupted) << found.why;
    EXPECT_EQ(found.record->intent().reservation, made.reservation);
    EXPECT_TRUE(found.record->is_reservation(status_of(downloads_ / "game.sav")));
}

TEST_F(InterruptedSavesTest, APassFinishesABoundedNumberAndTriesAFewNamesEach) {
    // Many records each asking for a name of its own: a bounded number per pass.
    constexpr std::size_t records = 2 * tarion2::most_finished_per_pass + 8;
    for (std::size_t i = 0; i < records; ++i) {
        const auto letters = "many" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i);
        record(letters, record_text("game " + std::to_string(i) + ".sav", "game " + std::to_string(i) + ".sav"));
    }
    for (const std::size_t expected : {tarion2::most_finished_per_pass, tarion2::most_finished_per_pass, std::size_t{8}}) {
        const auto done = pass();
        EXPECT_EQ(done.finished.size(), expected);
        EXPECT_TRUE(warnings_.empty());
    }
    EXPECT_EQ(names_in(downloads_).size(), records) << "every one finished, no record or part file left";

    // Many asking for one name: each tries its reserved name and a few after it, no more.
    empty_downloads();
    constexpr std::size_t same = tarion2::finishing_names + 4;
    for (std::size_t i = 0; i < same; ++i) {
        record("same" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i),
               record_text("game.sav", "game.sav"));
    }
    for (int again = 0; again < 2; ++again) {
        const auto done = pass();
        EXPECT_EQ(done.finished.size(), again == 0 ? tarion2::finishing_names : 0u);
        EXPECT_EQ(done.later, same - tarion2::finishing_names);
        const auto names = names_in(downloads_);
        EXPECT_EQ(names.size(), tarion2::finishing_names + 2 * (same - tarion2::finishing_names));
        EXPECT_EQ(names.back(), "game.sav");
        EXPECT_EQ(std::count(names.begin(), names.end(), "game (" + std::to_string(tarion2::finishing_names - 1) + ").sav"), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), "game (" + std::to_string(tarion2::finishing_names) + ").sav"), 0);
    }

    // Many that are not this program's: a few told, then how many more.
    empty_downloads();
    constexpr int foreign = 20;
    for (int i = 0; i < foreign; ++i) {
        record("notour" + std::to_string(10 + i), "tarion2 publ");
    }
    const auto done = pass();
    EXPECT_EQ(done.not_ours, std::size_t{foreign});
    ASSERT_EQ(warnings_.size(), 9u);
    EXPECT_EQ(warnings_.back(), std::to_string(foreign - 8) + " more in " + downloads_.string() + " left alone");
}

} // namespace
