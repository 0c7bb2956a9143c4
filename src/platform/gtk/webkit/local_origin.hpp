#pragma once

#include <webkit2/webkit2.h>

namespace tarion2::platform::gtk::webkit {

// Registers the application-local scheme and answers its requests from the page store.
void serve_local_origin(WebKitWebContext* context);

} // namespace tarion2::platform::gtk::webkit
