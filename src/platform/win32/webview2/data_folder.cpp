#include "data_folder.hpp"

#include "../system_error.hpp"
#include "../wide_text.hpp"
#include "com.hpp"
#include "identity.hpp"

#include <shlobj.h>

#include <system_error>

namespace tarion2::platform::win32::webview2 {

Expected<std::filesystem::path> ensure_data_folder() {
    wchar_t* raw = nullptr;
    // The system makes the known folder itself should it be missing; we make the rest.
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
    const EngineString local_app_data(raw);
    if (FAILED(found)) {
        return Error{"cannot find the local application-data folder: " + describe_error(static_cast<DWORD>(found))};
    }
    auto folder = std::filesystem::path(local_app_data.get()) / widen(identity::app_id);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Error{"cannot create the data folder " + narrow(folder.native()) + ": " + error.message()};
    }
    return folder;
}

} // namespace tarion2::platform::win32::webview2
