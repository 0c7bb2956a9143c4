#pragma once

#include "com.hpp"
#include "engine_api.hpp"
#include "engine_failure.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace tarion2::platform::win32::webview2 {

// The event handlers added to the engine's objects of one owner (a web view, a download),
// each kept with its token and removed with it when the owner lets go: while the objects'
// browser runs, since every call on an object of a browser that exited fails. After its
// browser's end the objects take their handlers along when they are let go of.
class AddedHandlers {
public:
    AddedHandlers() = default;
    ~AddedHandlers() { remove_all(); }
    AddedHandlers(const AddedHandlers&) = delete;
    AddedHandlers& operator=(const AddedHandlers&) = delete;
    AddedHandlers(AddedHandlers&& other) noexcept : removals_(std::exchange(other.removals_, {})) {}
    AddedHandlers& operator=(AddedHandlers&& other) noexcept {
        remove_all();
        removals_ = std::exchange(other.removals_, {});
        return *this;
    }

    // Adds `handler` to `source`'s event; throws an EngineFailure saying `what` when refused.
    template <typename Source, typename Owner, typename Handler>
    void add(Source& source, HRESULT (STDMETHODCALLTYPE Owner::*adder)(Handler*, EventRegistrationToken*),
             HRESULT (STDMETHODCALLTYPE Owner::*remover)(EventRegistrationToken), const ComPtr<Handler>& handler,
             const char* what) {
        EventRegistrationToken token{};
        check((source.*adder)(handler.get(), &token), what);
        removals_.emplace_back([kept = ComPtr<Owner>(&source), remover, token] { ((*kept).*remover)(token); });
    }

    // Removes every handler from its object.
    void remove_all() {
        for (auto& removal : std::exchange(removals_, {})) {
            removal();
        }
    }
    // Their browser has exited: nothing is called; the objects go with their handlers.
    void forget() { removals_.clear(); }

private:
    std::vector<std::function<void()>> removals_;
};

} // namespace tarion2::platform::win32::webview2
