#include "downloads.hpp"

#include "../download_target.hpp"
#include "../gobject_ptr.hpp"
#include "../in_background.hpp"
#include "saves_on_close.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr const char* no_space_reason = "저장할 공간이 부족합니다";
constexpr const char* engine_stopped_reason = "웹 엔진이 저장을 끝내지 못하고 멈췄습니다";
constexpr const char* abandoned_reason = "창을 닫은 뒤 1분 안에 끝나지 않았습니다";

using DownloadRef = GObjectPtr<WebKitDownload>;

DownloadRef hold(WebKitDownload* download) {
    return DownloadRef(WEBKIT_DOWNLOAD(g_object_ref(download)));
}

// Removes a part file without the main thread waiting on its disk.
void discard_in_background(std::optional<PartFile>& part) {
    if (part) {
        in_background(
            [removed = std::move(*part)]() mutable {
                const auto path = removed.path();
                removed.discard();
                g_debug("removed %s", path.c_str());
            },
            [] {});
        part.reset();
    }
}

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

// Off the main thread: finishes the saves a crash interrupted in `folder` as they took their name.
void finish_interrupted_saves_in(const std::filesystem::path& folder) {
    for (const auto& saved : finish_interrupted_saves(folder, name_on_disk, warn_in_log)) {
        g_debug("finished an interrupted save: %s", saved.c_str());
    }
}

std::uint64_t expected_size(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
}

// Off the main thread: the part file a save of `size` bytes is written to, in the first
// folder that takes it and has the room; part files of interrupted saves there are removed.
Expected<PartFile> prepare_part_file(const std::vector<DownloadFolder>& folders, std::uint64_t size) {
    auto part = PartFile::create(folders);
    if (!part) {
        return part;
    }
    const auto folder = part.value().folder();
    finish_interrupted_saves_in(folder);
    if (const auto removed = remove_left_over_part_files(folder); removed > 0) {
        g_debug("removed %zu part file(s) of interrupted saves from %s", removed, folder.c_str());
    }
    if (!has_room(folder, size)) {
        return Error{no_space_reason}; // the part file goes with `part`
    }
    return part;
}

// One download from the page, from the engine's first question to the notice that tells how
// it went. It lives as long as the engine's download object, which every step off the main
// thread holds until its result is back.
struct Transfer {
    enum class Stage { preparing, writing, settling, ended };

    Transfer(Notice* shown_in, std::weak_ptr<SavesOnClose> kept_by) : notice(shown_in), saves(std::move(kept_by)) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Notice* notice;                    // the window's, like `saves`
    std::weak_ptr<SavesOnClose> saves; // gone with the window
    unsigned save = 0;
    std::string name;                  // as suggested, for the notices
    std::uint64_t expected_size = 0;
    std::optional<PartFile> part;      // while the engine writes it
    std::string refusal;               // our own reason, when we cancelled the download
    Stage stage = Stage::preparing;

    // The engine let the download go without saying how it ended: its network process died.
    ~Transfer() {
        if (stage != Stage::ended) {
            report(Error{refusal.empty() ? engine_stopped_reason : refusal});
        }
        discard_in_background(part);
    }

    // Tells the user how the save went, once, and lets a closing window go or brings it back.
    void report(const Expected<std::filesystem::path>& outcome) {
        const bool already_reported = stage == Stage::ended;
        stage = Stage::ended;
        const auto kept = saves.lock();
        if (outcome) {
            g_debug("download %s saved as %s", name.c_str(), outcome.value().c_str());
        } else {
            g_warning("download of %s failed: %s", name.c_str(), outcome.error().message.c_str());
        }
        if (!kept) {
            return; // the window is gone
        }
        if (outcome) {
            notice->show_saved(outcome.value().string()); // also after it was given up on: the truth
        } else if (!already_reported) {
            notice->show_failed(name, outcome.error().message);
        }
        if (!already_reported) {
            kept->end(save, outcome.has_value());
        }
    }

    void abandon(WebKitDownload* download) {
        const auto abandoned_stage = stage;
        report(Error{abandoned_reason});
        if (abandoned_stage != Stage::settling) {
            webkit_download_cancel(download);
        }
        discard_in_background(part);
    }

    void part_prepared(WebKitDownload* download, Expected<PartFile> prepared) {
        if (stage != Stage::preparing || saves.expired()) {
            if (prepared) {
                std::optional<PartFile> late(std::move(prepared).value()); // the save was given up meanwhile
                discard_in_background(late);
            }
            return;
        }
        if (!prepared) {
            refuse(download, prepared.error().message);
            return;
        }
        part = std::move(prepared).value();
        const GCharPtr uri(g_filename_to_uri(part->path().c_str(), nullptr, nullptr));
        if (!uri) {
            refuse(download, "cannot address " + part->path().string());
            return;
        }
        stage = Stage::writing;
        webkit_download_set_allow_overwrite(download, TRUE); // the part file is ours
        webkit_download_set_destination(download, uri.get());
        g_debug("download %s is written to %s", name.c_str(), part->path().c_str());
    }

    // The engine reports the cancellation as a failure, with this reason then.
    void refuse(WebKitDownload* download, std::string reason) {
        refusal = std::move(reason);
        discard_in_background(part);
        webkit_download_cancel(download);
    }
};

Transfer& transfer_of(gpointer transfer_pointer) {
    return *static_cast<Transfer*>(transfer_pointer);
}

// Answered once the part file exists, off the main thread, so a stalled disk stalls only the save.
gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer transfer_pointer) {
    auto& transfer = transfer_of(transfer_pointer);
    transfer.name = suggested;
    transfer.expected_size = expected_size(download);
    g_debug("download %s: preparing its part file", suggested);
    in_background([folders = download_folders(), size = transfer.expected_size] { return prepare_part_file(folders, size); },
                  [&transfer, kept = hold(download)](Expected<PartFile> prepared) {
                      transfer.part_prepared(kept.get(), std::move(prepared));
                  });
    return TRUE;
}

void failed(WebKitDownload* download, GError* error, gpointer transfer_pointer) {
    auto& transfer = transfer_of(transfer_pointer);
    if (transfer.stage == Transfer::Stage::ended || transfer.stage == Transfer::Stage::settling) {
        return;
    }
    std::string reason = transfer.refusal.empty() ? error->message : transfer.refusal;
    transfer.stage = Transfer::Stage::settling;
    if (!transfer.part || !transfer.refusal.empty()) {
        discard_in_background(transfer.part);
        transfer.report(Error{std::move(reason)});
        return;
    }
    // The engine reports a full disk as a cancelled load.
    in_background(
        [removed = std::move(*transfer.part), size = transfer.expected_size]() mutable {
            const auto folder = removed.folder();
            removed.discard();
            return has_room(folder, size);
        },
        [&transfer, reason = std::move(reason), kept = hold(download)](bool room) {
            transfer.report(Error{room ? reason : no_space_reason});
        });
    transfer.part.reset();
}

void finished(WebKitDownload* download, gpointer transfer_pointer) {
    auto& transfer = transfer_of(transfer_pointer);
    if (transfer.stage != Transfer::Stage::writing) {
        return; // failed, or given up on
    }
    transfer.stage = Transfer::Stage::settling;
    in_background([written = std::move(*transfer.part), name = download_file_name(transfer.name)]() mutable {
                      return written.publish(name, name_on_disk, warn_in_log);
                  },
                  [&transfer, kept = hold(download)](Expected<std::filesystem::path> saved) { transfer.report(saved); });
    transfer.part.reset();
}

struct Handlers {
    Notice* notice;
    std::shared_ptr<SavesOnClose> saves;
};

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer handlers_pointer) {
    const auto& handlers = *static_cast<const Handlers*>(handlers_pointer);
    auto owned = std::make_unique<Transfer>(handlers.notice, handlers.saves);
    Transfer* transfer = owned.get();
    transfer->save = handlers.saves->begin([transfer, download] { transfer->abandon(download); });
    keep_with(download, "tarion2-transfer", std::move(owned));
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), transfer);
    g_signal_connect(download, "failed", G_CALLBACK(failed), transfer);
    g_signal_connect(download, "finished", G_CALLBACK(finished), transfer);
}

} // namespace

void handle_downloads(const WebViewParts& parts, Notice& notice) {
    auto* handlers = keep_with(parts.window, "tarion2-download-handlers",
                               std::make_unique<Handlers>(Handlers{&notice, std::make_shared<SavesOnClose>(parts.window)}));
    g_signal_connect(webkit_web_view_get_context(parts.view), "download-started", G_CALLBACK(download_started), handlers);
    in_background(
        [folders = download_folders()] {
            for (const auto& folder : folders) {
                finish_interrupted_saves_in(folder.path);
            }
        },
        [] {});
}

} // namespace tarion2::platform::gtk::webkit
