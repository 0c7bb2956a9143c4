#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarion2 {

// The notices a window shows over its page, in the order they came: what each says, its
// buttons, and whether it goes by itself. None replaces another: a failure stays until the
// player closes it, a saved file's notice goes after a while, and the page's notices go when
// the page session says. Every backend draws this one list, newest at the bottom.
// It owns no window or clock: the owner adds and removes notices, feeds it the player's
// close and the end of a notice's time, and carries out the Show and Hide it answers.
class NoticeList {
public:
    using Id = unsigned;
    enum class Kind {
        // the page's, one of each at most
        editor_restarted,
        restarts_stopped,
        unresponsive,
        engine_did_not_start,
        restart_waits_for_saves,
        // the saves'
        saved,
        not_saved,
        save_cancelled,
        saves_still_running, // one at most
        saves_paused,        // one at most
        folder_not_opened,
    };
    enum class Button { close, open_folder, keep_waiting, restart, cancel_saves };
    static const char* label(Button button); // notice_texts

    // What a backend can do beyond the buttons every backend carries out.
    struct Capabilities {
        bool open_folder = false; // opens a saved file's folder in the desktop's file manager
    };

    // How long a notice that goes by itself is shown.
    static constexpr std::chrono::seconds shown_for{12};

    struct Notice {
        Id id;
        Kind kind;
        std::string text;            // whole, in Korean: the core's text with the file's name or path
        std::vector<Button> buttons; // in order
        std::optional<std::chrono::seconds> goes_after; // none: until closed or taken back
        bool problem;                // drawn as a problem, else as news
        std::optional<unsigned> save; // the save it tells of
    };
    // Shown below the others; with `goes_after`, the owner's timer then calls went_by_itself().
    struct Show { Notice notice; };
    // Gone, with its timer.
    struct Hide { Id id; };
    using Action = std::variant<Show, Hide>;
    using Actions = std::vector<Action>;

    NoticeList() = default;
    explicit NoticeList(Capabilities capabilities) : capabilities_(capabilities) {}

    // Adds a notice. `detail` is the file's name or path (UTF-8), `reason` the core's text of
    // why a save failed. A kind there is one of at most that is shown already changes nothing.
    Actions add(Kind kind, std::string detail = {}, const char* reason = nullptr, std::optional<unsigned> save = {});
    // Every notice of `kind`; of `save`, when given.
    Actions remove(Kind kind, std::optional<unsigned> save = {});
    // The player closed it, or its time is over.
    Actions closed(Id id);
    Actions went_by_itself(Id id) { return closed(id); }

    [[nodiscard]] const Notice* find(Id id) const;
    [[nodiscard]] bool showing(Kind kind) const;
    [[nodiscard]] const std::vector<Notice>& shown() const { return shown_; }

private:
    Capabilities capabilities_;
    std::vector<Notice> shown_;
    Id next_ = 1;
};

} // namespace tarion2
