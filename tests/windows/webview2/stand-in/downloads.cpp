// The page's downloads as the engine runs them, on the tests' commands: DownloadStarting on
// the web view, then a download operation that stays valid while its web view lives, whose
// StateChanged fires on each change of state (in progress, interrupted with a reason,
// completed). The engine writes the file itself, under the user's Downloads folder unless the
// host names another path; unless the host sets Handled, it shows its own download UI. Once
// its web view is gone, the download is lost: it never completes.
// As the engine's documentation describes them: Pause interrupts a download in progress with
// USER_PAUSED (nothing when it is paused already); Cancel interrupts it with USER_CANCELED, for
// good; Resume takes a paused download, or an interrupted one whose CanResume is true, back to
// in progress; CanResume is true for a paused download and for the reasons the engine resumes
// by itself (FILE_TOO_SHORT, FILE_HASH_MISMATCH, SERVER_NO_RANGE). Only a download in progress
// completes.
#include "engine.hpp"

#include <shlobj.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace stand_in {

namespace {

constexpr const wchar_t* state_changed_iid = L"81336594-7ede-4ba9-bf71-acf0a95b58dd";
enum State { in_progress = 0, interrupted = 1, completed = 2 };
constexpr int file_too_short = 10;
constexpr int file_hash_mismatch = 11;
constexpr int server_no_range = 18;
constexpr int user_canceled = 26;
constexpr int user_paused = 28;
constexpr INT64 save_size = 4096;

struct Download : Object {
    int id;
    std::wstring uri;
    std::wstring path;
    WebView* view; // while it lives
    int state;
    int reason;
    INT64 received;
    std::vector<Registered> state_handlers;

    ~Download() {
        for (const auto& [token, handler] : state_handlers) {
            Entry("download handler dropped").number("download", id).number("referencesLeft", release(handler));
        }
    }
};

// A property the program reads, as it is in the object's `Field`.
template <typename Owner, auto Field, typename Value>
HRESULT STDMETHODCALLTYPE read_field(Interface* self, Value* value) {
    *value = self_as<Owner>(self)->*Field;
    return S_OK;
}

std::map<int, Download*> downloads; // the engine's own reference to each, while its web view lives
std::set<int> lost;                 // those whose web view went before they ended
int last_download = 0;

HRESULT STDMETHODCALLTYPE add_state_changed(Interface* self, Interface* handler, INT64* token) {
    check_handler(handler, state_changed_iid, "download StateChanged");
    *token = add_registered(self_as<Download>(self)->state_handlers, handler);
    Entry("Download.add").text("event", "StateChanged").number("download", self_as<Download>(self)->id).number("token", *token);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE remove_state_changed(Interface* self, INT64 token) {
    Entry("Download.remove").text("event", "StateChanged").number("download", self_as<Download>(self)->id).number("token", token);
    return remove_registered(self_as<Download>(self)->state_handlers, token);
}

HRESULT STDMETHODCALLTYPE download_get_uri(Interface* self, wchar_t** uri) {
    *uri = engine_string(self_as<Download>(self)->uri);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE download_get_total_bytes(Interface*, INT64* total) {
    *total = save_size;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE download_get_result_file_path(Interface* self, wchar_t** path) {
    *path = engine_string(self_as<Download>(self)->path);
    return S_OK;
}

void change_state(Download* download, int state, int reason);

bool can_resume(const Download& download) {
    return download.state == interrupted &&
           (download.reason == user_paused || download.reason == file_too_short ||
            download.reason == file_hash_mismatch || download.reason == server_no_range);
}

// What the engine does when the host, or the player in its download UI, asks.
void pause(Download* download) {
    if (download->state == in_progress) {
        change_state(download, interrupted, user_paused);
    }
}
void cancel(Download* download) {
    if (download->state != completed && !(download->state == interrupted && download->reason == user_canceled)) {
        change_state(download, interrupted, user_canceled);
    }
}
void resume(Download* download) {
    if (can_resume(*download)) {
        change_state(download, in_progress, 0);
    }
}

template <void (*Step)(Download*)>
HRESULT STDMETHODCALLTYPE download_step(Interface* self) {
    static const char* name = Step == &pause ? "Download.Pause" : Step == &cancel ? "Download.Cancel" : "Download.Resume";
    Entry(name).number("download", self_as<Download>(self)->id);
    Step(self_as<Download>(self));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE download_get_can_resume(Interface* self, BOOL* resumable) {
    *resumable = can_resume(*self_as<Download>(self)) ? TRUE : FALSE;
    return S_OK;
}

// ICoreWebView2DownloadOperation: StateChanged 7 and 8, Uri 9, TotalBytesToReceive 12,
// BytesReceived 13, ResultFilePath 15, State 16, InterruptReason 17, Cancel 18, Pause 19,
// Resume 20, CanResume 21.
const auto download_methods = methods<22>({
    {7, while_browser_lives<&add_state_changed>()},
    {8, while_browser_lives<&remove_state_changed>()},
    {9, while_browser_lives<&download_get_uri>()},
    {12, while_browser_lives<&download_get_total_bytes>()},
    {13, while_browser_lives<&read_field<Download, &Download::received, INT64>>()},
    {15, while_browser_lives<&download_get_result_file_path>()},
    {16, while_browser_lives<&read_field<Download, &Download::state, int>>()},
    {17, while_browser_lives<&read_field<Download, &Download::reason, int>>()},
    {18, while_browser_lives<&download_step<&cancel>>()},
    {19, while_browser_lives<&download_step<&pause>>()},
    {20, while_browser_lives<&download_step<&resume>>()},
    {21, while_browser_lives<&download_get_can_resume>()},
});
const Kind download_kind{"DownloadOperation", download_methods.data(), {L"3d6b6cf2-afe1-44c7-a995-c65117714336"}};

struct StartingArgs : Object {
    Download* download;
    BOOL cancel;
    BOOL handled;
    std::wstring path;
    bool cancel_set;
    bool handled_set;
    bool path_set;
};

HRESULT STDMETHODCALLTYPE starting_get_download(Interface* self, Interface** download) {
    auto* args = self_as<StartingArgs>(self);
    add_ref(args->download);
    *download = args->download;
    return S_OK;
}

// A decision the program may make: kept, and that it was made.
template <auto Field, auto Made>
HRESULT STDMETHODCALLTYPE decide(Interface* self, BOOL value) {
    self_as<StartingArgs>(self)->*Field = value;
    self_as<StartingArgs>(self)->*Made = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE starting_get_path(Interface* self, wchar_t** path) {
    *path = engine_string(self_as<StartingArgs>(self)->path);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE starting_put_path(Interface* self, const wchar_t* path) {
    self_as<StartingArgs>(self)->path = path != nullptr ? path : L"";
    self_as<StartingArgs>(self)->path_set = true;
    return S_OK;
}

// ICoreWebView2DownloadStartingEventArgs: DownloadOperation 3, Cancel 4 and 5, ResultFilePath
// 6 and 7, Handled 8 and 9, GetDeferral 10.
const auto starting_methods = methods<11>({{3, slot(&starting_get_download)},
                                           {4, slot(&read_field<StartingArgs, &StartingArgs::cancel, BOOL>)},
                                           {5, slot(&decide<&StartingArgs::cancel, &StartingArgs::cancel_set>)},
                                           {6, slot(&starting_get_path)},
                                           {7, slot(&starting_put_path)},
                                           {8, slot(&read_field<StartingArgs, &StartingArgs::handled, BOOL>)},
                                           {9, slot(&decide<&StartingArgs::handled, &StartingArgs::handled_set>)}});
const Kind starting_kind{"DownloadStartingEventArgs", starting_methods.data(), {L"e99bbe21-43e9-4544-a732-282764eafa60"}};

// Where the engine saves by default: the user's Downloads folder.
std::wstring default_path(const std::wstring& name) {
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &folder))) {
        path = std::wstring(folder) + L"\\" + name;
    }
    CoTaskMemFree(folder);
    return path;
}

void change_state(Download* download, int state, int reason) {
    download->state = state;
    download->reason = reason;
    for (const auto& [token, handler] : std::vector<Registered>(download->state_handlers)) {
        Entry("StateChanged raised")
            .number("download", download->id)
            .number("state", state)
            .number("reason", reason)
            .number("result", call(handler, 3, static_cast<Interface*>(download), static_cast<Interface*>(nullptr)));
    }
}

void start(const std::wstring& name) {
    WebView* view = current_web_view();
    const std::wstring uri = L"blob:http://tarion2.localhost/" + name;
    auto* download = make<Download>(download_kind, ++last_download, uri, default_path(name), view, in_progress, 0,
                                    INT64{0}, std::vector<Registered>{});
    downloads[download->id] = download;
    auto* args = make<StartingArgs>(starting_kind, download, FALSE, FALSE, download->path, false, false, false);
    const bool raised = raise(view, "DownloadStarting", args);
    download->path = args->path;
    Entry("DownloadStarting decided")
        .number("download", download->id)
        .flag("raised", raised)
        .flag("cancelSet", args->cancel_set)
        .flag("resultFilePathSet", args->path_set)
        .flag("handledSet", args->handled_set)
        .flag("engineShowsItsDownloadUi", args->handled == FALSE && args->cancel == FALSE)
        .text("path", download->path.c_str());
    const bool cancelled = args->cancel != FALSE;
    release(args);
    if (cancelled) {
        change_state(download, interrupted, user_canceled);
    }
}

// The download `id` while it can still change: its web view and browser still there.
Download* live_download(int id, const wchar_t* command) {
    const auto found = downloads.find(id);
    if (found == downloads.end() || outlived_its_browser(*found->second)) {
        Entry("download lost").number("download", id).text("command", command).flag("webViewGone", lost.contains(id));
        return nullptr;
    }
    return found->second;
}

void complete(Download* download) {
    const HANDLE file = CreateFileW(download->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::string content(static_cast<std::size_t>(save_size), 's');
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    Entry("download written").number("download", download->id).text("path", download->path.c_str()).flag("written", file != INVALID_HANDLE_VALUE);
    download->received = save_size;
    change_state(download, completed, 0);
}

} // namespace

void end_downloads_of(const WebView* view) {
    for (auto at = downloads.begin(); at != downloads.end();) {
        const auto [id, download] = *at;
        if (download->view != view) {
            ++at;
            continue;
        }
        if (download->state == in_progress) {
            lost.insert(id);
        }
        at = downloads.erase(at);
        Entry("download let go").number("download", id).number("referencesLeft", release(download));
    }
}

// download NAME | download-progress ID BYTES | download-complete ID | download-interrupt ID REASON |
// download-pause ID | download-resume ID | download-cancel ID (the player in the engine's download
// UI; download-resume also the engine resuming by itself)
void run_download_command(const std::wstring& verb, const std::wstring& argument) {
    if (verb == L"download") {
        start(argument);
        return;
    }
    std::wistringstream words(argument);
    int id = 0;
    long long number = 0;
    words >> id >> number;
    Download* download = live_download(id, verb.c_str());
    if (download == nullptr) {
        return;
    }
    if (verb == L"download-progress") {
        download->received = number;
        Entry("download progressed").number("download", id).number("received", number);
    } else if (verb == L"download-complete") {
        if (download->state == in_progress) {
            complete(download);
        } else {
            Entry("download not in progress").number("download", id).number("state", download->state);
        }
    } else if (verb == L"download-pause") {
        pause(download);
    } else if (verb == L"download-resume") {
        if (!can_resume(*download)) {
            Entry("download cannot resume").number("download", id);
        }
        resume(download);
    } else if (verb == L"download-cancel") {
        cancel(download);
    } else {
        change_state(download, interrupted, static_cast<int>(number));
    }
}

} // namespace stand_in
