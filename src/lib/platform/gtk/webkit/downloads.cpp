#include "downloads.hpp"

#include "../gobject_ptr.hpp"
#include "../download_target.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

// What one download needs to remember between its signals.
struct Transfer {
    DownloadNotice* notice;
    std::string name;        // as suggested, for the failure notice
    std::string destination; // the reserved file, once there is one
    std::string failure;     // set when the name could not be reserved
    bool failed = false;
};

// The configured Downloads folder, or the usual one when none is configured; both are
// created when missing. The home folder itself is the last resort.
std::vector<DownloadFolder> download_folders() {
    const std::filesystem::path home = g_get_home_dir();
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return {{configured != nullptr ? std::filesystem::path(configured) : home / "Downloads", true},
            {home, false}};
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer transfer_pointer) {
    auto* transfer = static_cast<Transfer*>(transfer_pointer);
    transfer->name = suggested;
    const auto reserved = reserve_download(download_folders(), suggested);
    if (!reserved) {
        transfer->failure = reserved.error().message;
        webkit_download_cancel(download);
        return TRUE;
    }
    transfer->destination = reserved.value().string();
    GCharPtr uri(g_filename_to_uri(transfer->destination.c_str(), nullptr, nullptr));
    // The reserved empty file is ours to replace.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    g_debug("download %s goes to %s", suggested, transfer->destination.c_str());
    return TRUE;
}

void failed(WebKitDownload*, GError* error, gpointer transfer_pointer) {
    auto* transfer = static_cast<Transfer*>(transfer_pointer);
    transfer->failed = true;
    if (!transfer->destination.empty()) {
        std::remove(transfer->destination.c_str()); // the reservation, or what was written of it
    }
    const std::string reason = transfer->failure.empty() ? error->message : transfer->failure;
    g_warning("download of %s failed: %s", transfer->name.c_str(), reason.c_str());
    transfer->notice->show_failed(transfer->name, reason);
}

void finished(WebKitDownload*, gpointer transfer_pointer) {
    auto* transfer = static_cast<Transfer*>(transfer_pointer);
    if (!transfer->failed) {
        transfer->notice->show_saved(transfer->destination);
    }
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer notice) {
    auto* transfer = keep_with(download, "tarion2-transfer", std::make_unique<Transfer>(static_cast<DownloadNotice*>(notice)));
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), transfer);
    g_signal_connect(download, "failed", G_CALLBACK(failed), transfer);
    g_signal_connect(download, "finished", G_CALLBACK(finished), transfer);
}

} // namespace

void handle_downloads(const WebViewParts& parts, DownloadNotice& notice) {
    g_signal_connect(webkit_web_view_get_context(parts.view), "download-started", G_CALLBACK(download_started), &notice);
}

} // namespace tarion2::platform::gtk::webkit
