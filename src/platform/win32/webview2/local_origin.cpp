#include "local_origin.hpp"

#include "../origin.hpp"
#include "../wide_text.hpp"
#include "com.hpp"
#include "page_store.hpp"
#include "request.hpp"

#include <shlwapi.h>

#include <string>

namespace tarion2::platform::win32::webview2 {

namespace {

std::string requested_url(ICoreWebView2WebResourceRequestedEventArgs& request) {
    ComPtr<ICoreWebView2WebResourceRequest> details;
    wchar_t* raw = nullptr;
    if (FAILED(request.get_Request(details.put())) || !details || FAILED(details->get_Uri(&raw))) {
        return {}; // an unreadable request still gets an answer; "" is never a local-origin URL
    }
    const EngineString uri(raw);
    return uri ? narrow(uri.get()) : std::string();
}

// "Name: value" lines, as the engine takes a response's headers.
std::wstring header_lines(const Response& response) {
    std::wstring lines;
    for (const auto& [name, value] : response.headers) {
        if (!lines.empty()) {
            lines += L"\r\n";
        }
        lines += widen(name) + L": " + widen(value);
    }
    return lines;
}

} // namespace

HRESULT answer_request(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& request) {
    const Response response = resolve_request(requested_url(request), local_origin, embedded_pages());
    // The stream holds its own copy of the body.
    const auto body = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
    if (!body) {
        return E_OUTOFMEMORY;
    }
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    const HRESULT created = environment.CreateWebResourceResponse(
        body.get(), response.status, widen(response.reason).c_str(), header_lines(response).c_str(), answer.put());
    if (FAILED(created)) {
        return created;
    }
    return request.put_Response(answer.get());
}

} // namespace tarion2::platform::win32::webview2
