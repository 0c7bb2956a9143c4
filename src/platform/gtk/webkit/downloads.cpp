#include "downloads.hpp"

#include "../download_target.hpp"
#include "../gobject_ptr.hpp"
#include "../in_background.hpp"
#include "../interrupted_saves.hpp"
#include "notice_texts.hpp"
#include "save_and_close.hpp"
#include "saves_on_close.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarion2::platform::gtk::webkit {

namespace {

using Save = SaveAndClose::Save;
using DownloadRef = GObjectPtr<WebKitDownload>;

// The configured Downloads folder, or the usual one when none is configured; both are
// created when missing. The home folder itself is the last resort.
std::vector<DownloadFolder> download_folders() {
    const std::filesystem::path home = g_get_home_dir();
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return {{configured != nullptr ? std::filesystem::path(configured) : home / "Downloads", true},
            {home, false}};
}

// The page names files in UTF-8; on the disk they take the desktop's file-name encoding
// (G_FILENAME_ENCODING), or stay UTF-8 where a character has no place in it.
std::string name_on_disk(std::string_view utf8) {
    const std::string name(utf8);
    const GCharPtr encoded(g_filename_from_utf8(name.c_str(), -1, nullptr, nullptr, nullptr));
    return encoded ? std::string(encoded.get()) : name;
}

void warn_in_log(const std::string& message) {
    g_warning("%s", message.c_str());
}

// Off the main thread, on a thread of its own for each folder, so neither a folder of records
// nor a stalled disk holds up a save: finishes the saves a crash interrupted in `folder` as
// they took their name, then removes the part files interrupted saves left there.
void tidy_up(const std::filesystem::path& folder) {
    const auto pass = finish_interrupted_saves(folder, name_on_disk, warn_in_log);
    for (const auto& saved : pass.finished) {
        g_debug("finished an interrupted save: %s", saved.c_str());
    }
    g_debug("looked for interrupted saves in %s: %zu finished, %zu left for later, %zu not this program's",
            folder.c_str(), pass.finished.size(), pass.later, pass.not_ours);
    if (const auto removed = remove_left_over_part_files(folder); removed > 0) {
        g_debug("removed %zu part file(s) of interrupted saves from %s", removed, folder.c_str());
    }
}

std::uint64_t expected_size(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
}

// Off the main thread: the part file a save of `size` bytes is written to, in the first
// folder that takes it and has the room. The lack of room is told apart: the player can do
// something about it.
struct Prepared {
    Expected<PartFile> part;
    bool room = true;
};
Prepared prepare_part_file(const std::vector<DownloadFolder>& folders, std::uint64_t size) {
    auto part = PartFile::create(folders);
    if (!part) {
        return {std::move(part)};
    }
    const auto folder = part.value().folder();
    if (!has_room(folder, size)) {
        return {Error{"not enough free space in " + folder.string()}, false}; // the part file goes with `part`
    }
    return {std::move(part)};
}

// A download as the window keeps it: never a reference that would keep the engine's object
// alive, so the engine letting it go is seen; a reference is taken for every call on it.
class WeakDownload {
public:
    explicit WeakDownload(WebKitDownload* download) { g_weak_ref_init(&ref_, download); }
    ~WeakDownload() { g_weak_ref_clear(&ref_); }
    WeakDownload(const WeakDownload&) = delete;
    WeakDownload& operator=(const WeakDownload&) = delete;
    [[nodiscard]] DownloadRef get() { return DownloadRef(static_cast<WebKitDownload*>(g_weak_ref_get(&ref_))); }

private:
    GWeakRef ref_;
};

struct Transfer {
    explicit Transfer(WebKitDownload* engine_download) : download(engine_download) {}
    WeakDownload download;
    std::string name; // as suggested, for the notices
    std::uint64_t expected_size = 0;
    std::optional<PartFile> part; // from ready to being written, named or removed
    std::string uri;              // the part file's
    std::filesystem::path saved;  // where it went
};

// One window's saves: the core's save-and-close policy fed what the engine's downloads, the
// background work, the window and its timer do, and its answers carried out.
class Saves : public std::enable_shared_from_this<Saves> {
public:
    Saves(GtkWindow* window, Notice& notice)
        : notice_(notice), window_(window, [this] { carry_out(policy_.close_requested()); }) {}

    Save start(WebKitDownload* download) {
        auto started = policy_.started();
        transfers_.try_emplace(started.save, download);
        carry_out(started.actions);
        return started.save;
    }
    Transfer* find(Save save) {
        const auto found = transfers_.find(save);
        return found != transfers_.end() ? &found->second : nullptr;
    }
    SaveAndClose& policy() { return policy_; }

    // The written part file, handed to the work that names or removes it.
    static PartFile take_part(Transfer* transfer) {
        PartFile part = std::move(*transfer->part);
        transfer->part.reset();
        return part;
    }

    void carry_out(const SaveAndClose::Actions& actions) {
        for (const auto& action : actions) {
            std::visit(*this, action);
        }
    }

    // Runs `work` off the main thread and feeds its result to `done` if the window is still
    // there, holding the save's download meanwhile, so the engine's letting go of it comes
    // after. A save whose work cannot start is reported as failed, never thrown out of a handler.
    template <typename Work, typename Done>
    void in_background_for(Save save, Work work, Done done) {
        Transfer* transfer = find(save);
        auto then = [weak = weak_from_this(), kept = transfer ? transfer->download.get() : DownloadRef(),
                     done = std::move(done)](auto&&... result) {
            if (const auto saves = weak.lock()) {
                done(*saves, std::forward<decltype(result)>(result)...);
            }
        };
        if (!in_background(std::move(work), std::move(then))) {
            carry_out(policy_.background_unavailable(save));
        }
    }

    // The policy names only saves it knows, whose transfers are here until the engine lets go.
    void operator()(const SaveAndClose::WriteTo& write) {
        Transfer* transfer = find(write.save);
        if (const auto download = transfer ? transfer->download.get() : DownloadRef()) {
            webkit_download_set_allow_overwrite(download.get(), TRUE); // the part file is ours
            webkit_download_set_destination(download.get(), transfer->uri.c_str());
            g_debug("download %s is written to %s", transfer->name.c_str(), transfer->uri.c_str());
        }
    }
    void operator()(const SaveAndClose::Cancel& cancel) {
        Transfer* transfer = find(cancel.save);
        if (const auto download = transfer ? transfer->download.get() : DownloadRef()) {
            webkit_download_cancel(download.get());
        }
    }
    void operator()(const SaveAndClose::DiscardPart& discard) {
        Transfer* transfer = find(discard.save);
        if (transfer == nullptr || !transfer->part) {
            return;
        }
        // Without a thread it goes here and now, with its disk however slow.
        (void)in_background(
            [removed = std::move(*transfer->part)]() mutable {
                const auto path = removed.path();
                removed.discard();
                g_debug("removed %s", path.c_str());
            },
            [] {});
        transfer->part.reset();
    }
    void operator()(const SaveAndClose::Publish& publish) {
        Transfer* transfer = find(publish.save);
        in_background_for(
            publish.save,
            [written = take_part(transfer), name = download_file_name(transfer->name)]() mutable {
                return written.publish(name, name_on_disk, warn_in_log);
            },
            [save = publish.save](Saves& saves, Expected<std::filesystem::path> saved) {
                Transfer* named = saves.find(save);
                if (saved) {
                    named->saved = saved.value();
                    g_debug("download %s saved as %s", named->name.c_str(), named->saved.c_str());
                } else {
                    g_warning("download of %s failed: %s", named->name.c_str(), saved.error().message.c_str());
                }
                saves.carry_out(saves.policy_.published(save, saved.has_value()));
            });
    }
    void operator()(const SaveAndClose::CheckRoom& check) {
        Transfer* transfer = find(check.save);
        in_background_for(
            check.save,
            [written = take_part(transfer), size = transfer->expected_size]() mutable {
                const auto folder = written.folder();
                written.discard();
                return has_room(folder, size);
            },
            [save = check.save](Saves& saves, bool room) { saves.carry_out(saves.policy_.room_checked(save, room)); });
    }
    void operator()(const SaveAndClose::TellSaved& told) {
        if (const Transfer* transfer = find(told.save)) {
            notice_.show_saved(transfer->saved.string());
        }
    }
    void operator()(const SaveAndClose::TellFailed& told) {
        const Transfer* transfer = find(told.save);
        const std::string name = transfer ? transfer->name : std::string();
        g_warning("download of %s not saved: %s", name.c_str(), SaveAndClose::text(told.why));
        notice_.show_failed(name, SaveAndClose::text(told.why));
    }
    void operator()(const SaveAndClose::TellCancelled& told) {
        const Transfer* transfer = find(told.save);
        notice_.show_problem(std::string(notice_texts::save_cancelled) + (transfer ? transfer->name : std::string()));
    }
    void operator()(const SaveAndClose::TellStillRunning&) { notice_.show_problem(notice_texts::saves_still_running); }
    // Only saves the engine writes by itself run again or pause; WebKit's never do.
    void operator()(const SaveAndClose::WithdrawTold&) {}
    void operator()(const SaveAndClose::TellPaused&) {}
    // This backend does not hold the desktop's session: a logout ends the program and its saves.
    void operator()(const SaveAndClose::BlockSessionEnd&) { g_debug("a save runs"); }
    void operator()(const SaveAndClose::AllowSessionEnd&) { g_debug("no save runs"); }
    void operator()(const SaveAndClose::HideWindow&) { window_.hide(); }
    void operator()(const SaveAndClose::ShowWindow&) { window_.show(); }
    void operator()(const SaveAndClose::CloseWindow&) { window_.close(); }
    void operator()(const SaveAndClose::StartCloseTimer& start) {
        window_.start_timer(start.after, [this] { carry_out(policy_.close_timer_expired()); });
    }
    void operator()(const SaveAndClose::StopCloseTimer&) { window_.stop_timer(); }

    // The engine dropped the download: told if it was never told, then forgotten.
    void let_go(Save save) {
        carry_out(policy_.engine_let_go(save));
        transfers_.erase(save);
    }

private:
    Notice& notice_;
    SaveAndClose policy_;
    std::map<Save, Transfer> transfers_;
    WindowWhileSaving window_;
};

// What each of the engine's download objects carries: its save, in the window it came from.
struct Link {
    Link(std::weak_ptr<Saves> window_saves, Save its_save) : saves(std::move(window_saves)), save(its_save) {}
    Link(const Link&) = delete; // one per download: its end is the download's
    Link& operator=(const Link&) = delete;

    std::weak_ptr<Saves> saves;
    Save save;

    ~Link() {
        if (const auto kept = saves.lock()) {
            kept->let_go(save);
        }
    }
};

// Answered once the part file exists, off the main thread, so a stalled disk stalls only the save.
gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer link_pointer) {
    const auto& link = *static_cast<const Link*>(link_pointer);
    const auto saves = link.saves.lock();
    Transfer* transfer = saves ? saves->find(link.save) : nullptr;
    if (transfer == nullptr) {
        webkit_download_cancel(download); // the window is gone
        return TRUE;
    }
    transfer->name = suggested;
    transfer->expected_size = expected_size(download);
    g_debug("download %s: preparing its part file", suggested);
    saves->in_background_for(
        link.save,
        [folders = download_folders(), size = transfer->expected_size] { return prepare_part_file(folders, size); },
        [save = link.save](Saves& window_saves, Prepared prepared) {
            Transfer& ready = *window_saves.find(save);
            std::optional<SaveAndClose::Failure> refused;
            if (!prepared.part) {
                g_warning("download of %s: no part file: %s", ready.name.c_str(), prepared.part.error().message.c_str());
                refused = prepared.room ? SaveAndClose::Failure::not_written : SaveAndClose::Failure::no_space;
            } else {
                ready.part = std::move(prepared.part).value();
                const GCharPtr uri(g_filename_to_uri(ready.part->path().c_str(), nullptr, nullptr));
                if (uri) {
                    ready.uri = uri.get();
                } else {
                    g_warning("download of %s: cannot address %s", ready.name.c_str(), ready.part->path().c_str());
                    refused = SaveAndClose::Failure::not_written;
                }
            }
            window_saves.carry_out(window_saves.policy().part_ready(save, refused));
        });
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer link_pointer) {
    const auto& link = *static_cast<const Link*>(link_pointer);
    if (const auto saves = link.saves.lock()) {
        g_debug("the engine reports download %u failed: %s", link.save, error->message);
        saves->carry_out(saves->policy().engine_failed(link.save));
    }
}

void finished(WebKitDownload*, gpointer link_pointer) {
    const auto& link = *static_cast<const Link*>(link_pointer);
    if (const auto saves = link.saves.lock()) {
        saves->carry_out(saves->policy().engine_finished(link.save));
    }
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer saves_pointer) {
    auto& saves = *static_cast<std::shared_ptr<Saves>*>(saves_pointer);
    auto* link = keep_with(download, "tarion2-save", std::make_unique<Link>(saves, saves->start(download)));
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), link);
    g_signal_connect(download, "failed", G_CALLBACK(failed), link);
    g_signal_connect(download, "finished", G_CALLBACK(finished), link);
}

} // namespace

void handle_downloads(const WebViewParts& parts, Notice& notice) {
    auto* saves = keep_with(parts.window, "tarion2-saves",
                            std::make_unique<std::shared_ptr<Saves>>(std::make_shared<Saves>(parts.window, notice)));
    g_signal_connect(webkit_web_view_get_context(parts.view), "download-started", G_CALLBACK(download_started), saves);
    // Saves a crash interrupted while they took their name are finished at start.
    for (auto& folder : download_folders()) {
        (void)in_background([path = std::move(folder.path)] { tidy_up(path); }, [] {});
    }
}

} // namespace tarion2::platform::gtk::webkit
