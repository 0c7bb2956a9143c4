#include "notice_list.hpp"

#include "notice_texts.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarion2 {

namespace {

using Kind = NoticeList::Kind;
using Button = NoticeList::Button;

struct Form {
    Kind kind;
    const char* text;       // the whole text, or what precedes the detail
    bool detailed;          // the file's name or path follows
    bool one_at_most;
    bool problem;
    bool goes_by_itself;
    std::array<Button, 2> buttons;
    std::size_t button_count;
};

// Every kind of notice, in the order of Kind. The page's notices have no button that could
// leave the window without a page or a way back: the one that restarts stopped has only
// "restart". A saved file's "open folder" comes first where the backend can open one.
constexpr std::array<Form, 11> forms{{
    {Kind::editor_restarted, notice_texts::editor_restarted, false, true, true, false, {Button::close}, 1},
    {Kind::restarts_stopped, notice_texts::restarts_stopped_ask, false, true, true, false, {Button::restart}, 1},
    {Kind::unresponsive, notice_texts::page_unresponsive, false, true, true, false, {Button::keep_waiting, Button::restart}, 2},
    {Kind::engine_did_not_start, notice_texts::engine_did_not_start, false, true, true, false, {Button::close}, 1},
    {Kind::restart_waits_for_saves, notice_texts::restart_waits_for_saves, false, true, false, false, {Button::cancel_saves}, 1},
    {Kind::saved, notice_texts::saved, true, false, false, true, {Button::open_folder, Button::close}, 2},
    {Kind::not_saved, notice_texts::not_saved, true, false, true, false, {Button::close}, 1},
    {Kind::save_cancelled, notice_texts::save_cancelled, true, false, false, true, {Button::close}, 1},
    {Kind::saves_still_running, notice_texts::saves_still_running, false, true, true, false, {Button::cancel_saves, Button::close}, 2},
    {Kind::saves_paused, notice_texts::saves_paused, false, true, true, false, {Button::cancel_saves, Button::close}, 2},
    {Kind::folder_not_opened, notice_texts::folder_not_opened, true, false, true, false, {Button::close}, 1},
}};

const Form& form_of(Kind kind) {
    return forms[static_cast<std::size_t>(kind)];
}

static_assert([] {
    for (std::size_t index = 0; index < forms.size(); ++index) {
        if (static_cast<std::size_t>(forms[index].kind) != index) {
            return false;
        }
    }
    return true;
}(), "the forms are in the order of Kind");

} // namespace

const char* NoticeList::label(Button button) {
    switch (button) {
    case Button::open_folder:
        return notice_texts::open_folder;
    case Button::keep_waiting:
        return notice_texts::keep_waiting;
    case Button::restart:
        return notice_texts::restart;
    case Button::cancel_saves:
        return notice_texts::cancel_saves;
    case Button::close:
        break;
    }
    return notice_texts::close_notice;
}

NoticeList::Actions NoticeList::add(Kind kind, std::string detail, const char* reason, std::optional<unsigned> save) {
    const Form& form = form_of(kind);
    if (form.one_at_most && showing(kind)) {
        return {};
    }
    Notice notice{next_++, kind, form.text, {}, std::nullopt, form.problem, save};
    if (form.detailed) {
        notice.text += detail;
    }
    if (reason != nullptr) {
        notice.text.append(" (").append(reason).append(")");
    }
    for (std::size_t index = 0; index < form.button_count; ++index) {
        if (form.buttons[index] != Button::open_folder || capabilities_.open_folder) {
            notice.buttons.push_back(form.buttons[index]);
        }
    }
    if (form.goes_by_itself) {
        notice.goes_after = shown_for;
    }
    shown_.push_back(std::move(notice));
    Actions actions;
    actions.emplace_back(std::in_place_type<Show>, Show{shown_.back()});
    return actions;
}

NoticeList::Actions NoticeList::remove(Kind kind, std::optional<unsigned> save) {
    Actions actions;
    for (auto at = shown_.begin(); at != shown_.end();) {
        if (at->kind == kind && (!save || at->save == save)) {
            actions.emplace_back(std::in_place_type<Hide>, Hide{at->id});
            at = shown_.erase(at);
        } else {
            ++at;
        }
    }
    return actions;
}

NoticeList::Actions NoticeList::closed(Id id) {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [id](const Notice& notice) { return notice.id == id; });
    if (found == shown_.end()) {
        return {}; // a late click on a notice already gone
    }
    shown_.erase(found);
    return {Hide{id}};
}

const NoticeList::Notice* NoticeList::find(Id id) const {
    const auto found = std::find_if(shown_.begin(), shown_.end(), [id](const Notice& notice) { return notice.id == id; });
    return found != shown_.end() ? &*found : nullptr;
}

bool NoticeList::showing(Kind kind) const {
    return std::any_of(shown_.begin(), shown_.end(), [kind](const Notice& notice) { return notice.kind == kind; });
}

} // namespace tarion2
