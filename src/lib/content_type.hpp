#pragma once

#include <string_view>

namespace tarion2 {

// The media type for a path, from its extension; unknown extensions are plain bytes.
std::string_view content_type_for(std::string_view path);

} // namespace tarion2
