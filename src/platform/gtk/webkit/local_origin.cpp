#include "local_origin.hpp"

#include "../gobject_ptr.hpp"
#include "../origin.hpp"
#include "page_store.hpp"
#include "request.hpp"

#include <string>

namespace tarion2::platform::gtk::webkit {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // An unreadable request still gets an answer; "" is never a local-origin URL.
    const std::string_view url = uri != nullptr ? uri : "";
    const Response response = resolve_request(url, local_origin, embedded_pages());

    const GBytesPtr body(g_bytes_new(response.body.data(), response.body.size()));
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
    const GObjectPtr<WebKitURISchemeResponse> reply(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), response.reason.c_str());
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
    g_debug("served %s: %d", std::string(url).c_str(), response.status);
}

} // namespace

void serve_local_origin(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(local_scheme).c_str(), answer, nullptr, nullptr);
}

} // namespace tarion2::platform::gtk::webkit
