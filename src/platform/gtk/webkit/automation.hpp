#pragma once

#include <webkit2/webkit2.h>

namespace tarion2::platform::gtk::webkit {

// Lets WebKitWebDriver drive `view`, the window's one web view, which must have been created
// with "is-controlled-by-automation" set. Only the test build's engine module
// (tests/automation/) is compiled with TARION2_AUTOMATION and this file: the module users
// run has no way to turn automation on.
void accept_automation(WebKitWebContext* context, WebKitWebView* view);

} // namespace tarion2::platform::gtk::webkit
