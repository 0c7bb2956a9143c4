#include "downloads.hpp"

#include "../download_target.hpp"
#include "../gobject_ptr.hpp"
#include "../in_background.hpp"
#include "../interrupted_saves.hpp"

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

using Save = Downloads::Save;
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
};

// One window's saves: what the engine's downloads and the background work do is fed to the
// window's policies, and the steps they decide are carried out here.
class Saves final : public Downloads, public std::enable_shared_from_this<Saves> {
public:
    explicit Saves(EditorWindow& window) : window_(window) {}

    void started(WebKitDownload* download) override;
    Transfer* find(Save save) {
        const auto found = transfers_.find(save);
        return found != transfers_.end() ? &found->second : nullptr;
    }
    EditorWindow& window() { return window_; }

    // Runs `work` off the main thread and feeds its result to `done` if the window is still
    // there, holding the save's download meanwhile, so the engine's letting go of it comes
    // after. A save whose work cannot start is reported as failed, never thrown out of a handler.
    template <typename Work, typename Done>
    void in_background_for(Save save, Work work, Done done, Step step = Step::tidies) {
        Transfer* transfer = find(save);
        auto then = [weak = weak_from_this(), kept = transfer ? transfer->download.get() : DownloadRef(),
                     done = std::move(done)](auto&&... result) {
            if (const auto saves = weak.lock()) {
                done(*saves, std::forward<decltype(result)>(result)...);
            }
        };
        if (!in_background(std::move(work), std::move(then), step)) {
            window_.background_unavailable(save);
        }
    }

    // The policies name only saves they know, whose transfers are here until the engine lets go.
    void carry_out(const SaveAndClose::WriteTo& write) override {
        Transfer* transfer = find(write.save);
        if (const auto download = transfer ? transfer->download.get() : DownloadRef()) {
            webkit_download_set_allow_overwrite(download.get(), TRUE); // the part file is ours
            webkit_download_set_destination(download.get(), transfer->uri.c_str());
            g_debug("download %s is written to %s", transfer->name.c_str(), transfer->uri.c_str());
        }
    }
    void carry_out(const SaveAndClose::Cancel& cancel) override {
        Transfer* transfer = find(cancel.save);
        if (const auto download = transfer ? transfer->download.get() : DownloadRef()) {
            g_debug("download %s is cancelled", transfer->name.c_str());
            webkit_download_cancel(download.get());
        }
    }
    void carry_out(const SaveAndClose::DiscardPart& discard) override {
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
    void carry_out(const SaveAndClose::Publish& publish) override {
        Transfer* transfer = find(publish.save);
        in_background_for(
            publish.save,
            [written = take_part(transfer), name = download_file_name(transfer->name)]() mutable {
                return written.publish(name, name_on_disk, warn_in_log);
            },
            [save = publish.save](Saves& saves, Expected<std::filesystem::path> saved) {
                const Transfer* named = saves.find(save);
                if (saved) {
                    g_debug("download %s saved as %s", named->name.c_str(), saved.value().c_str());
                    saves.saved_in_.insert_or_assign(save, saved.value().parent_path());
                    const GCharPtr shown(g_filename_display_name(saved.value().c_str()));
                    saves.window_.describe_save(save, named->name, shown.get());
                } else {
                    g_warning("download of %s failed: %s", named->name.c_str(), saved.error().message.c_str());
                }
                saves.window_.published(save, saved.has_value());
            },
            Step::takes_a_name);
    }
    void carry_out(const SaveAndClose::CheckRoom& check) override {
        Transfer* transfer = find(check.save);
        in_background_for(
            check.save,
            [written = take_part(transfer), size = transfer->expected_size]() mutable {
                const auto folder = written.folder();
                written.discard();
                return has_room(folder, size);
            },
            [save = check.save](Saves& saves, bool room) { saves.window_.room_checked(save, room); });
    }

    [[nodiscard]] std::optional<std::filesystem::path> folder_of(Save save) const override {
        const auto found = saved_in_.find(save);
        return found != saved_in_.end() ? std::optional(found->second) : std::nullopt;
    }

    // The engine dropped the download: told if it was never told, then forgotten.
    void let_go(Save save) {
        window_.engine_let_go(save);
        transfers_.erase(save);
    }

private:
    // The written part file, handed to the work that names or removes it.
    static PartFile take_part(Transfer* transfer) {
        PartFile part = std::move(*transfer->part);
        transfer->part.reset();
        return part;
    }

    EditorWindow& window_;
    std::map<Save, Transfer> transfers_;
    std::map<Save, std::filesystem::path> saved_in_; // for "open folder", after the engine let go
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
    saves->window().describe_save(link.save, transfer->name);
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
            window_saves.window().part_ready(save, refused);
        });
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer link_pointer) {
    const auto& link = *static_cast<const Link*>(link_pointer);
    if (const auto saves = link.saves.lock()) {
        g_debug("the engine reports download %u failed: %s", link.save, error->message);
        saves->window().engine_failed(link.save);
    }
}

void finished(WebKitDownload*, gpointer link_pointer) {
    const auto& link = *static_cast<const Link*>(link_pointer);
    if (const auto saves = link.saves.lock()) {
        saves->window().engine_finished(link.save);
    }
}

void Saves::started(WebKitDownload* download) {
    const Save save = window_.save_started();
    transfers_.try_emplace(save, download);
    // Its handlers' data goes with the download.
    auto* link = keep_with(download, "tarion2-save", std::make_unique<Link>(weak_from_this(), save));
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), link);
    g_signal_connect(download, "failed", G_CALLBACK(failed), link);
    g_signal_connect(download, "finished", G_CALLBACK(finished), link);
}

} // namespace

std::shared_ptr<Downloads> handle_downloads(EditorWindow& window) {
    // Saves a crash interrupted while they took their name are finished at start.
    for (auto& folder : download_folders()) {
        (void)in_background([path = std::move(folder.path)] { tidy_up(path); }, [] {});
    }
    return std::make_shared<Saves>(window);
}

} // namespace tarion2::platform::gtk::webkit
