#pragma once

#include "editor_window.hpp"
#include "web_view.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace tarion2::platform::gtk::webkit {

// The page's downloads as the window's saves: each is written to a part file in the Downloads
// folder and takes a name there that overwrites nothing. What the engine and the background
// work do is fed to `window`'s policies, which decide the steps carried out here.
class Downloads {
public:
    using Save = EditorWindow::Save;
    virtual ~Downloads() = default;

    virtual void carry_out(const SaveAndClose::WriteTo& write) = 0;
    virtual void carry_out(const SaveAndClose::Cancel& cancel) = 0;
    virtual void carry_out(const SaveAndClose::DiscardPart& discard) = 0;
    virtual void carry_out(const SaveAndClose::Publish& publish) = 0;
    virtual void carry_out(const SaveAndClose::CheckRoom& check) = 0;
    // The folder a saved file went to.
    [[nodiscard]] virtual std::optional<std::filesystem::path> folder_of(Save save) const = 0;
    // A download the engine starts for the page.
    virtual void started(WebKitDownload* download) = 0;
};

// Finishes the saves that interrupted runs left in the Downloads folders (off the main thread),
// and returns what stores the page's downloads in `window`.
std::shared_ptr<Downloads> handle_downloads(EditorWindow& window);

} // namespace tarion2::platform::gtk::webkit
