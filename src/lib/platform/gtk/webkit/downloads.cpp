#include "downloads.hpp"

#include "../download_target.hpp"
#include "../gobject_ptr.hpp"
#include "saves_on_close.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

constexpr const char* no_space_reason = "저장할 공간이 부족합니다";

// What one download needs to remember between its signals. It is written to a part file and
// gets its name only once complete.
struct Transfer {
    Transfer(Notice* shown_in, std::weak_ptr<SavesOnClose> kept_by) : notice(shown_in), saves(std::move(kept_by)) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Notice* notice;                    // the window's, like `saves`
    std::weak_ptr<SavesOnClose> saves; // gone with the window
    unsigned save = 0;
    std::string name;              // as suggested, for the notices
    std::optional<PartFile> part;  // once there is one
    std::uint64_t expected_size = 0;
    std::string failure;           // our own reason, when we cancelled the download
    bool ended = false;

    ~Transfer() { end(); }

    // Whether the signals still concern anyone: not once it ended or the window is gone.
    [[nodiscard]] bool open() const { return !ended && !saves.expired(); }

    void end() {
        if (!ended) {
            ended = true;
            if (const auto kept = saves.lock()) {
                kept->end(save);
            }
        }
    }
};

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

std::uint64_t expected_size(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    return response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
}

void refuse(WebKitDownload* download, Transfer& transfer, std::string reason) {
    transfer.failure = std::move(reason);
    webkit_download_cancel(download);
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer transfer_pointer) {
    auto& transfer = *static_cast<Transfer*>(transfer_pointer);
    transfer.name = suggested;
    transfer.expected_size = expected_size(download);
    auto part = PartFile::create(download_folders());
    if (!part) {
        refuse(download, transfer, part.error().message);
        return TRUE;
    }
    if (!has_room(part.value().folder(), transfer.expected_size)) {
        refuse(download, transfer, no_space_reason);
        return TRUE;
    }
    transfer.part = std::move(part).value();
    const GCharPtr uri(g_filename_to_uri(transfer.part->path().c_str(), nullptr, nullptr));
    if (!uri) {
        refuse(download, transfer, "cannot address " + transfer.part->path().string());
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, TRUE); // the part file is ours
    webkit_download_set_destination(download, uri.get());
    g_debug("download %s is written to %s", suggested, transfer.part->path().c_str());
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer transfer_pointer) {
    auto& transfer = *static_cast<Transfer*>(transfer_pointer);
    if (!transfer.open()) {
        return;
    }
    std::string reason = transfer.failure.empty() ? error->message : transfer.failure;
    if (transfer.part) {
        const auto folder = transfer.part->folder();
        transfer.part->discard();
        // The engine reports a full disk as a cancelled load.
        if (transfer.failure.empty() && !has_room(folder, transfer.expected_size)) {
            reason = no_space_reason;
        }
    }
    g_warning("download of %s failed: %s", transfer.name.c_str(), reason.c_str());
    transfer.notice->show_failed(transfer.name, reason);
    transfer.end();
}

void finished(WebKitDownload*, gpointer transfer_pointer) {
    auto& transfer = *static_cast<Transfer*>(transfer_pointer);
    if (!transfer.open()) {
        return; // failed, or abandoned when the window closed
    }
    const auto saved = transfer.part->publish(download_file_name(transfer.name), name_on_disk);
    if (saved) {
        g_debug("download %s saved as %s", transfer.name.c_str(), saved.value().c_str());
        transfer.notice->show_saved(saved.value().string());
    } else {
        transfer.part->discard();
        g_warning("download of %s failed: %s", transfer.name.c_str(), saved.error().message.c_str());
        transfer.notice->show_failed(transfer.name, saved.error().message);
    }
    transfer.end();
}

struct Handlers {
    Notice* notice;
    std::shared_ptr<SavesOnClose> saves;
};

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer handlers_pointer) {
    const auto& handlers = *static_cast<const Handlers*>(handlers_pointer);
    auto owned = std::make_unique<Transfer>(handlers.notice, handlers.saves);
    Transfer* transfer = owned.get();
    transfer->save = handlers.saves->begin([transfer, download] {
        transfer->ended = true;
        if (transfer->part) {
            transfer->part->discard();
        }
        webkit_download_cancel(download);
    });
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
}

} // namespace tarion2::platform::gtk::webkit
