#include "save_names.hpp"
#include "save_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using tarion2::NameTry;

TEST(DownloadFileName, KeepsTheLastComponentOfTheSuggestedNameWithoutControlCharacters) {
    using namespace std::string_literals;
    const struct {
        std::string suggested;
        std::string name;
    } cases[] = {
        {"game.sav", "game.sav"},
        {"세이브 1.sav", "세이브 1.sav"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"folder/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"line\nbreak.sav", "line_break.sav"},
        {"\ttab\r.sav", "_tab_.sav"},
        {"nul\0.sav"s, "nul_.sav"},
        {"del\x7f.sav", "del_.sav"},
        {"c1\u0085.sav", "c1_.sav"},     // NEXT LINE, a control character of two bytes
        {"세\u00a0이브.sav", "세\u00a0이브.sav"}, // no-break space: no control character
        {"../\n", "_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::download_file_name(c.suggested), c.name) << c.suggested;
    }
}

TEST(PlainFileName, IsOneComponentWithinTheLongestName) {
    using namespace std::string_literals;
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"game.sav", true},   {".hidden", true},        {"...", true},        {std::string(255, 'x'), true},
        {"", false},          {".", false},             {"..", false},        {std::string(256, 'x'), false},
        {"a/b", false},       {"/etc/passwd", false},   {"../x", false},      {"x/", false},
        {"nul\0x"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::is_plain_file_name(c.name), c.plain) << c.name;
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
        EXPECT_EQ(tarion2::numbered_file_name(c.name, c.number), c.numbered) << c.name << " " << c.number;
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
        const auto numbered = tarion2::numbered_file_name(c.name, c.number);
        EXPECT_LE(numbered.size(), 255u) << c.name;
        EXPECT_GE(numbered.size(), 250u) << "shortened no more than needed: " << numbered;
        EXPECT_TRUE(numbered.ends_with(c.ending)) << numbered;
        EXPECT_EQ(numbered.substr(0, 10), c.name.substr(0, 10));
    }
    const std::string fits(251, 'b');
    EXPECT_EQ(tarion2::numbered_file_name(fits + ".sav", 0), fits + ".sav") << "255 bytes fit as they are";
}

TEST(NumberedFileName, MeasuresTheNameAsItIsStored) {
    // Stored in an encoding of its own, the name takes twice the bytes.
    const auto twice = [](std::string_view name) { return std::string(name) + std::string(name); };
    const auto numbered = tarion2::numbered_file_name(std::string(200, 'a') + ".sav", 1, twice);
    EXPECT_LE(numbered.size(), 255u);
    EXPECT_TRUE(numbered.ends_with(" (1).sav")) << numbered;
}

TEST(FirstFreeName, TriesTheNumberedNamesInOrderUntilOneIsNotTaken) {
    const std::set<std::string> taken{"game.sav", "game (1).sav", "game (3).sav"};
    std::vector<std::string> tried;
    const auto free = tarion2::first_free_name("game.sav", {}, [&](const std::string& candidate) {
        tried.push_back(candidate);
        return taken.contains(candidate) ? NameTry::taken : NameTry::ended;
    });
    EXPECT_EQ(free, "game (2).sav");
    EXPECT_EQ(tried, (std::vector<std::string>{"game.sav", "game (1).sav", "game (2).sav"}));
}

TEST(FirstFreeName, TriesOnlyTheNumbersAskedFor) {
    std::vector<std::string> tried;
    const auto free = tarion2::first_free_name(
        "game.sav", {},
        [&](const std::string& candidate) {
            tried.push_back(candidate);
            return NameTry::taken;
        },
        3, 5);
    EXPECT_FALSE(free.has_value());
    EXPECT_EQ(tried, (std::vector<std::string>{"game (3).sav", "game (4).sav", "game (5).sav"}));
}

TEST(FirstFreeName, GivesUpAfterTheLastNumber) {
    unsigned tries = 0;
    std::string last;
    const auto free = tarion2::first_free_name("game.sav", {}, [&](const std::string& candidate) {
        ++tries;
        last = candidate;
        return NameTry::taken;
    });
    EXPECT_FALSE(free.has_value());
    EXPECT_EQ(tries, tarion2::most_numbered_names + 1);
    EXPECT_EQ(last, "game (9999).sav");
}

TEST(PartFileName, NewNamesAreRecognisedAndDiffer) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const auto name = tarion2::new_part_file_name();
        EXPECT_TRUE(tarion2::is_part_file_name(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST(PartFileName, RecognisesOnlyThisProgramsOwn) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".tarion2-ab12cd34.part", true},
        {".tarion2-00000000.part", true},
        {".tarion2-ab12cd3.part", false},   // too short
        {".tarion2-ab12cd345.part", false}, // too long
        {".tarion2-AB12CD34.part", false},  // never upper case
        {".tarion2-ab12-d34.part", false},
        {"tarion2-ab12cd34.part", false},
        {".tarion2-ab12cd34.part.sav", false},
        {".tarion2-ab12cd34.partial", false},
        {"game.sav", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::is_part_file_name(c.name), c.ours) << c.name;
    }
}

TEST(PublicationRecord, IsNamedAfterItsPartFileAndKnownByThatName) {
    const auto part = tarion2::new_part_file_name();
    const auto record = tarion2::publication_record_name(part);
    EXPECT_EQ(tarion2::part_file_of_record(record), part) << record;
    EXPECT_FALSE(tarion2::is_part_file_name(record)) << "a record is never taken for a left-over part file";
    for (const char* name : {".tarion2-AB12CD34.name", ".tarion2-ab12cd34.part", "game.name", ".tarion2-ab12cd34.name.sav"}) {
        EXPECT_EQ(tarion2::part_file_of_record(name), std::nullopt) << name;
    }
}

TEST(PublicationRecord, ReadsOnlyARecordWrittenToItsEnd) {
    const tarion2::PublicationIntent intent{"세이브.sav", "\xbc\xbc (1).sav"};
    const tarion2::PublicationIntent made{"game.sav", "game (2).sav",
                                          tarion2::FileIdentity{2049, 1234567, 1700000000, 999999999}};
    for (const auto& written : {intent, made}) {
        const auto text = tarion2::publication_record_text(written);
        const auto read = tarion2::read_publication_record(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->requested, written.requested);
        EXPECT_EQ(read->reserved, written.reserved);
        EXPECT_EQ(read->reservation, written.reservation);
        EXPECT_EQ(tarion2::read_publication_record(text.substr(0, text.size() - 1)), std::nullopt)
            << "cut short in its last field";
    }
}

// Records come from folders others may write in: what an attacker writes into one, each as
// the whole record, is none this program wrote.
TEST(PublicationRecord, ReadsNothingThisProgramWouldNotHaveWritten) {
    using namespace std::string_literals;
    const std::string header = "tarion2 publication\n";
    const auto names = [&](const std::string& requested, const std::string& reserved) {
        return header + requested + '\0' + reserved + '\0';
    };
    const auto identified = [&](const std::string& identity) { return names("game.sav", "game.sav") + identity + '\0'; };
    const auto text = tarion2::publication_record_text({"game.sav", "game.sav"});
    const struct {
        std::string text;
        const char* why;
    } unreadable[] = {
        {text.substr(0, text.size() - 1), "cut short in the last name"},
        {text.substr(0, text.size() - 8), "cut short"},
        {header + "game.sav\0"s, "the reserved name missing"},
        {"", "empty: cut short at its start"},
        {"tarion2 publicatio", "cut short in the header"},
        {names("game.sav", "game.sav") + "x\0"s + "y\0"s, "one field too many"},
        {"other\ngame.sav\0game.sav\0"s, "not this program's"},
        {names("", "game.sav"), "no name asked for"},
        {names("/root/.config/autostart/x.desktop", "x.desktop"), "an absolute requested name"},
        {names("../x.sav", "x.sav"), "a requested name in the folder above"},
        {names("sub/../../x.sav", "x.sav"), "a requested name of many components"},
        {names("a/b", "b"), "a requested name in a subfolder"},
        {names(".", "download"), "the folder itself asked for"},
        {names("..", "download"), "the folder above asked for"},
        {names("line\nbreak.sav", "line\nbreak.sav"), "a line break, which a save's name never holds"},
        {names("tab\t.sav", "tab_.sav"), "a control character in the requested name"},
        {names(std::string(4 * 255 + 1, 'x'), "x"), "a requested name longer than any the page gives"},
        {names("game.sav", "/etc/passwd"), "an absolute reserved name"},
        {names("game.sav", "../game.sav"), "a reserved name outside the folder"},
        {names("game.sav", "sub/game.sav"), "a reserved name in a subfolder"},
        {names("game.sav", "."), "the folder itself reserved"},
        {names("game.sav", ".."), "the folder above reserved"},
        {names("game.sav", std::string(256, 'x')), "a reserved name longer than a file name may be"},
        {header + "game\0.sav\0game.sav\0"s, "a NUL in a name"},
        {identified("1 2 3"), "an identity cut short"},
        {identified("1 2 3 4 5"), "an identity too long"},
        {identified("01 2 3 4"), "a number not as written"},
        {identified("+1 2 3 4"), "a sign not as written"},
        {identified("1  2 3 4"), "two spaces"},
        {identified("1 2 3 4 "), "a space after it"},
        {identified(" 1 2 3 4"), "a space before it"},
        {identified("1 2 3 1000000000"), "more nanoseconds than a second has"},
        {identified("1 2 3 -1"), "negative nanoseconds"},
        {identified("-1 2 3 4"), "a negative device"},
        {identified("18446744073709551616 2 3 4"), "a device beyond 64 bits"},
    };
    for (const auto& c : unreadable) {
        EXPECT_EQ(tarion2::read_publication_record(c.text), std::nullopt) << c.why;
    }
}

TEST(PublicationRecord, AReservedNameIsANumberedFormOfTheRequestedOne) {
    const auto twice = [](std::string_view name) { return std::string(name) + std::string(name); };
    const std::string long_name = std::string(300, 'a') + ".sav";
    const struct {
        std::string requested;
        std::string reserved;
        tarion2::NameEncoder encode;
        std::optional<unsigned> number;
    } cases[] = {
        {"game.sav", "game.sav", {}, 0},
        {"game.sav", "game (3).sav", {}, 3},
        {"game (3).sav", "game (3).sav", {}, 0},
        {"game (3).sav", "game (3) (2).sav", {}, 2},
        {"a.b (5)c", "a (2).b (5)c", {}, 2}, // an extension with a number of its own
        {long_name, tarion2::numbered_file_name(long_name, 7), {}, 7},
        {"game.sav", "game.savgame.sav", twice, 0},
        {"game.sav", "game (9999).sav", {}, 9999},
        {"game.sav", "game (10000).sav", {}, std::nullopt},
        {"game.sav", "game (0).sav", {}, std::nullopt},
        {"game.sav", "game (03).sav", {}, std::nullopt},
        {"game.sav", "game.sav", twice, std::nullopt}, // not as this folder's encoding stores it
        {"game.sav", ".bashrc", {}, std::nullopt},
        {"game.sav", "game (1).desktop", {}, std::nullopt},
        {"game.sav", "other (1).sav", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::reserved_number({c.requested, c.reserved}, c.encode), c.number) << c.reserved;
    }
}

TEST(FitsOnDisk, RefusesOnlyWhenTheDiskReportsASizeAndTheSaveDoesNotFit) {
    const struct {
        std::uint64_t total;
        std::uint64_t available;
        std::uint64_t size;
        bool fits;
    } cases[] = {
        {1000, 600, 500, true},
        {1000, 500, 500, true},
        {1000, 499, 500, false},
        {1000, 0, 1, false},
        {1000, 0, 0, true},
        {0, 0, 500, true}, // no size reported: nothing is known about its space
        {0, 0, UINT64_MAX, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarion2::fits_on_disk(c.total, c.available, c.size), c.fits)
            << c.total << " " << c.available << " " << c.size;
    }
}

} // namespace
