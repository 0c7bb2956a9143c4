// The list of notices a window shows: what each says, its buttons, and which go by themselves.
#include "notice_list.hpp"

#include "notice_texts.hpp"
#include "policy_table.hpp"
#include "policy_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarion2::NoticeList;
namespace texts = tarion2::notice_texts;
using Kind = NoticeList::Kind;
using Button = NoticeList::Button;
using Event = PolicyEvent<NoticeList>;

Event add(Kind kind, unsigned save = 0) {
    return [=](NoticeList& list) {
        return list.add(kind, "a.sav", kind == Kind::not_saved ? texts::no_space : nullptr,
                        save != 0 ? std::optional(save) : std::nullopt);
    };
}
Event remove(Kind kind) { return [=](NoticeList& list) { return list.remove(kind); }; }
Event remove_of(Kind kind, unsigned save) { return [=](NoticeList& list) { return list.remove(kind, save); }; }
Event closed(NoticeList::Id id) { return [=](NoticeList& list) { return list.closed(id); }; }

TEST(NoticeList, StacksNoticesNoneReplacingAnother) {
    check_answers<NoticeList>(
        {
            {"a failure, then a save of the same file: both shown, the failure stays when the other is closed",
             {add(Kind::not_saved, 1), add(Kind::saved, 2), closed(2), closed(2)},
             {"show not_saved 1", "|", "show saved 2", "|", "hide #2", "|", "|"}},
            {"one question at most, one still-running notice at most; two failures both",
             {add(Kind::unresponsive), add(Kind::unresponsive), add(Kind::saves_still_running),
              add(Kind::saves_still_running), add(Kind::not_saved, 1), add(Kind::not_saved, 1)},
             {"show unresponsive", "|", "|", "show still_running", "|", "|", "show not_saved 1", "|",
              "show not_saved 1", "|"}},
            {"taken back: every one of a kind, or one save's",
             {add(Kind::not_saved, 1), add(Kind::not_saved, 2), add(Kind::saved, 3), remove_of(Kind::not_saved, 2),
              remove(Kind::not_saved), remove(Kind::saves_paused)},
             {"show not_saved 1", "|", "show not_saved 2", "|", "show saved 3", "|", "hide #2", "|", "hide #1", "|", "|"}},
        },
        Said{});
}

TEST(NoticeList, SaysEachInWordsWithItsButtons) {
    NoticeList list;
    NoticeList with_folders(NoticeList::Capabilities{.open_folder = true});
    const auto shown = [](const NoticeList::Actions& actions) { return std::get<NoticeList::Show>(actions.at(0)).notice; };

    const auto failed = shown(list.add(Kind::not_saved, "b.sav", texts::no_space, 1));
    EXPECT_EQ(failed.text, std::string(texts::not_saved) + "b.sav (" + texts::no_space + ")");
    EXPECT_EQ(failed.buttons, std::vector{Button::close});
    EXPECT_FALSE(failed.goes_after) << "a failure stays until the player closes it";
    EXPECT_TRUE(failed.problem);

    const auto saved = shown(list.add(Kind::saved, "C:\\Downloads\\b.sav", nullptr, 2));
    EXPECT_EQ(saved.text, std::string(texts::saved) + "C:\\Downloads\\b.sav");
    EXPECT_EQ(saved.goes_after, NoticeList::shown_for);
    EXPECT_EQ(saved.buttons, std::vector{Button::close}) << "no folder button where the backend cannot open one";
    EXPECT_EQ(shown(with_folders.add(Kind::saved, "/home/p/b.sav")).buttons, (std::vector{Button::open_folder, Button::close}));

    EXPECT_EQ(shown(list.add(Kind::save_cancelled, "b.sav")).text, std::string(texts::save_cancelled) + "b.sav");
    EXPECT_EQ(shown(list.add(Kind::restarts_stopped)).buttons, std::vector{Button::restart})
        << "no button that leaves the window without a page or a way back";
    EXPECT_EQ(shown(list.add(Kind::unresponsive)).buttons, (std::vector{Button::keep_waiting, Button::restart}));
    const auto running = shown(list.add(Kind::saves_still_running));
    EXPECT_EQ(running.text, texts::saves_still_running);
    EXPECT_EQ(running.buttons, (std::vector{Button::cancel_saves, Button::close}));
    EXPECT_FALSE(running.goes_after);
    EXPECT_EQ(shown(list.add(Kind::restart_waits_for_saves)).buttons, std::vector{Button::cancel_saves});
    EXPECT_EQ(list.shown().size(), 7u);
    EXPECT_STREQ(NoticeList::label(Button::cancel_saves), texts::cancel_saves);
}

} // namespace
