// Reads installer packages, installed products, shortcuts and the user's folders as Windows
// reads them (the Windows Installer and shell APIs), for the installer tests under Wine
// (installer.test.mjs). Prints JSON on stdout; a failure exits with 2 and says why on stderr.
//
//   package FILE.msi       its summary (word count, template, package code) and its properties
//   product {CODE}         the product's install state and what the installer registered of it
//   related {UPGRADE-CODE} the products installed with that upgrade code
//   shortcut FILE.lnk      the shortcut's target, arguments, working folder and icon
//   folders                the user's folders an installer for one user writes to
#include "../helpers/json_writer.hpp"

#include <windows.h>
#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// wmain picks one subcommand function by its name. Each function gathers its facts through Windows
// calls into a JsonWriter and prints the document with a single puts at its end, so a throw midway
// leaves stdout without half a document. Checked calls that fail throw through failure(), and
// wmain turns the exception into the message and exit code. Handles, COM pointers and the COM
// apartment belong to small scope types, so a throw lets go of them too.
std::runtime_error failure(const std::string& what, UINT code) {
    return std::runtime_error(what + " failed (" + std::to_string(code) + ")");
}

// An MSIHANDLE that is closed when it goes.
class MsiHandle {
public:
    MsiHandle() = default;
    // Two copies would both close the same handle, so the type cannot be copied.
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    ~MsiHandle() {
        // Zero means no call has filled the handle in, as when the open call failed and its
        // exception is unwinding.
        if (handle_ != 0) MsiCloseHandle(handle_);
    }
    // Gives an API the address to write its handle to. A handle already held is not closed first,
    // so fill each object only once; the fetch loop in package() makes a new one per record for
    // this reason.
    MSIHANDLE* out() { return &handle_; }
    [[nodiscard]] MSIHANDLE get() const { return handle_; }

private:
    MSIHANDLE handle_ = 0;
};

// A COM interface pointer that is released when it goes.
template <typename Interface>
struct ComRelease {
    // No null check is needed: unique_ptr calls its deleter only for a non-null pointer.
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease<Interface>>;

struct ComApartment {
    ComApartment() {
        // S_FALSE, COM being already initialised on this thread, passes as success and still needs
        // its CoUninitialize. When this throws, the destructor does not run, so a failed call is
        // not balanced by mistake.
        if (const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(result))
            throw failure("CoInitializeEx", static_cast<UINT>(result));
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

// Calls `read(buffer, &size)` the way the installer's string functions want it: once for the
// length, once for the text.
template <typename Read>
std::wstring read_string(const std::string& what, Read read) {
    DWORD size = 0;
    wchar_t empty[1] = {};
    // A size of 0 leaves no room even for the NUL, so the usual answer is ERROR_MORE_DATA with the
    // length in `size`; plain success is accepted as well.
    UINT result = read(empty, &size);
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS) throw failure(what, result);
    // The reported length leaves out the NUL, but the size passed in must count it. For "1.0" the
    // first call reports 3, the buffer gets 4, the second call is told 4 and sets `size` back to
    // 3, and the resize drops the NUL.
    std::wstring text(size + 1, L'\0');
    size = static_cast<DWORD>(text.size());
    result = read(text.data(), &size);
    if (result != ERROR_SUCCESS) throw failure(what, result);
    text.resize(size);
    return text;
}

// Reads the file twice over: first its summary information, then its Property table through a
// database query. Every handle stays open until the function returns, except the records, which
// close row by row.
int package(const wchar_t* path) {
    MsiHandle summary;
    // With no database handle, the call opens the file at `path` itself; an update count of 0
    // means nothing will be written to it.
    if (const UINT result = MsiGetSummaryInformationW(0, path, 0, summary.out()); result != ERROR_SUCCESS)
        throw failure("MsiGetSummaryInformationW", result);
    // For text properties only: the type, number and time that the call also hands back are
    // dropped.
    const auto summary_text = [&](UINT property) {
        return read_string("MsiSummaryInfoGetPropertyW", [&](wchar_t* buffer, DWORD* size) {
            UINT type = 0;
            INT number = 0;
            FILETIME time{};
            return MsiSummaryInfoGetPropertyW(summary.get(), property, &type, &number, &time, buffer, size);
        });
    };
    UINT type = 0;
    INT word_count = 0;
    FILETIME time{};
    DWORD no_text = 0;
    // The word count is an integer property, so its value arrives in `word_count` and no text
    // buffer is passed.
    if (const UINT result = MsiSummaryInfoGetPropertyW(summary.get(), PID_WORDCOUNT, &type, &word_count, &time,
                                                       nullptr, &no_text);
        result != ERROR_SUCCESS)
        throw failure("MsiSummaryInfoGetPropertyW(PID_WORDCOUNT)", result);

    JsonWriter json;
    json.begin_object()
        .field("wordCount", static_cast<long long>(word_count))
        .field("template", summary_text(PID_TEMPLATE))
        .field("packageCode", summary_text(PID_REVNUMBER));

    MsiHandle database;
    if (const UINT result = MsiOpenDatabaseW(path, MSIDBOPEN_READONLY, database.out()); result != ERROR_SUCCESS)
        throw failure("MsiOpenDatabaseW", result);
    MsiHandle view;
    // The backticks quote names in the installer's SQL. The column order fixes the field numbers
    // read below: 1 is the name, 2 the value.
    if (const UINT result = MsiDatabaseOpenViewW(database.get(), L"SELECT `Property`, `Value` FROM `Property`",
                                                 view.out());
        result != ERROR_SUCCESS)
        throw failure("MsiDatabaseOpenViewW", result);
    if (const UINT result = MsiViewExecute(view.get(), 0); result != ERROR_SUCCESS)
        throw failure("MsiViewExecute", result);
    json.key("properties").begin_object();
    for (;;) {
        // Declared inside the loop so that each record is closed before the next is fetched.
        MsiHandle record;
        const UINT result = MsiViewFetch(view.get(), record.out());
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) throw failure("MsiViewFetch", result);
        const auto field = [&](UINT index) {
            return read_string("MsiRecordGetStringW", [&](wchar_t* buffer, DWORD* size) {
                return MsiRecordGetStringW(record.get(), index, buffer, size);
            });
        };
        // The property's name becomes the JSON key, which has to be UTF-8; the value is passed on
        // as wide text.
        json.field(JsonWriter::utf8(field(1)), field(2));
    }
    json.end_object().end_object();
    std::puts(json.text().c_str());
    return 0;
}

// An unknown product is not an error here: its state is printed as the number the installer
// returns, and properties it reports as ERROR_UNKNOWN_PRODUCT become null, so the keys stay the
// same either way.
int product(const wchar_t* code) {
    JsonWriter json;
    json.begin_object().field("state", static_cast<long long>(MsiQueryProductStateW(code)));
    // What the installed programs list shows of it, and where the installer keeps it.
    static constexpr std::array<std::pair<const char*, const wchar_t*>, 7> properties{{
        {"name", INSTALLPROPERTY_INSTALLEDPRODUCTNAME},
        {"version", INSTALLPROPERTY_VERSIONSTRING},
        {"publisher", INSTALLPROPERTY_PUBLISHER},
        {"icon", INSTALLPROPERTY_PRODUCTICON},
        {"assignment", INSTALLPROPERTY_ASSIGNMENTTYPE},
        {"packageCode", INSTALLPROPERTY_PACKAGECODE},
        {"localPackage", INSTALLPROPERTY_LOCALPACKAGE},
    }};
    for (const auto& [name, property] : properties) {
        DWORD size = 0;
        wchar_t empty[1] = {};
        // This first call only sorts out the unknown product. Any other failure comes up again in
        // read_string below and throws there.
        if (MsiGetProductInfoW(code, property, empty, &size) == ERROR_UNKNOWN_PRODUCT) {
            json.key(name).null();
            continue;
        }
        json.field(name, read_string("MsiGetProductInfoW", [&](wchar_t* buffer, DWORD* length) {
            return MsiGetProductInfoW(code, property, buffer, length);
        }));
    }
    json.end_object();
    std::puts(json.text().c_str());
    return 0;
}

int related(const wchar_t* upgrade_code) {
    JsonWriter json;
    json.begin_array();
    // The installer enumerates by index from 0 upwards. With no related product the first call
    // already ends the loop, and the output is an empty array.
    for (DWORD index = 0;; ++index) {
        // A product code is a GUID in braces, 38 characters, plus the NUL.
        wchar_t product_code[39] = {};
        const UINT result = MsiEnumRelatedProductsW(upgrade_code, 0, index, product_code);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) throw failure("MsiEnumRelatedProductsW", result);
        json.value(product_code);
    }
    json.end_array();
    std::puts(json.text().c_str());
    return 0;
}

int shortcut(const wchar_t* path) {
    // Declared first so that it is destroyed last: the interface pointers below must be released
    // before CoUninitialize runs.
    const ComApartment apartment;
    IShellLinkW* raw_link = nullptr;
    if (const HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                reinterpret_cast<void**>(&raw_link));
        FAILED(result))
        throw failure("CoCreateInstance(ShellLink)", static_cast<UINT>(result));
    const ComPtr<IShellLinkW> link{raw_link};
    IPersistFile* raw_file = nullptr;
    // Another interface of the same shell link object, so what Load reads from the file is what
    // the getters of `link` return.
    if (const HRESULT result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file));
        FAILED(result))
        throw failure("QueryInterface(IPersistFile)", static_cast<UINT>(result));
    const ComPtr<IPersistFile> file{raw_file};
    if (const HRESULT result = file->Load(path, STGM_READ); FAILED(result))
        throw failure("IPersistFile::Load", static_cast<UINT>(result));

    // The buffers start out as empty strings, so a field that its getter leaves unwritten prints
    // as empty text.
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    wchar_t icon[MAX_PATH] = {};
    int icon_index = 0;
    // SLGP_RAWPATH asks for the path as stored, with environment variables left unexpanded.
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, MAX_PATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &icon_index);
    JsonWriter json;
    json.begin_object()
        .field("target", target)
        .field("arguments", arguments)
        .field("workingDirectory", folder)
        .field("icon", icon)
        .field("iconIndex", static_cast<long long>(icon_index))
        .end_object();
    std::puts(json.text().c_str());
    return 0;
}

int folders() {
    // The table holds addresses of the folder IDs, because an address is a constant expression
    // even where the ID's value is not visible to the compiler.
    static constexpr std::array<std::pair<const char*, const KNOWNFOLDERID*>, 4> known{{
        {"localAppData", &FOLDERID_LocalAppData},
        {"roamingAppData", &FOLDERID_RoamingAppData},
        {"startMenuPrograms", &FOLDERID_Programs},
        {"commonStartMenuPrograms", &FOLDERID_CommonPrograms},
    }};
    JsonWriter json;
    json.begin_object();
    for (const auto& [name, id] : known) {
        wchar_t* raw_path = nullptr;
        const HRESULT result = SHGetKnownFolderPath(*id, 0, nullptr, &raw_path);
        // Takes ownership before the result is checked, since the caller has to free the buffer
        // whether or not the call succeeded.
        const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> path{raw_path, &CoTaskMemFree};
        if (FAILED(result)) throw failure(std::string("SHGetKnownFolderPath ") + name, static_cast<UINT>(result));
        json.field(name, path.get());
    }
    json.end_object();
    std::puts(json.text().c_str());
    return 0;
}

} // namespace

// The try covers the whole body, so exceptions from every subcommand end in the one handler below.
int wmain(int argc, wchar_t** argv) try {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    // The argument count must match exactly: `folders` takes none and the others take one.
    // Anything else falls through to the usage error, which leaves by the same exit as a failure.
    if (command == L"folders" && argc == 2) return folders();
    if (argc == 3) {
        if (command == L"package") return package(argv[2]);
        if (command == L"product") return product(argv[2]);
        if (command == L"related") return related(argv[2]);
        if (command == L"shortcut") return shortcut(argv[2]);
    }
    throw std::invalid_argument("usage: tarion2-installer-probe package FILE.msi | product {CODE} | "
                                "related {UPGRADE-CODE} | shortcut FILE.lnk | folders");
} catch (const std::exception& error) {
    std::fprintf(stderr, "tarion2-installer-probe: %s\n", error.what());
    return 2;
}
