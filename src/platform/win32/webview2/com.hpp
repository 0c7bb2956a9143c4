#pragma once

// Small COM helpers: owned interface pointers, strings the engine allocates, and handler
// objects that forward the engine's callbacks to a function.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace tarion2::platform::win32::webview2 {

// An owned reference to a COM object. (mingw-w64's WRL ComPtr::Attach adds a reference where it
// should take one over, so every object handed to it would leak.)
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Shares the object: takes a reference of its own.
    ComPtr(T* shared) : object_(shared) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over the reference a creator handed out.
    static ComPtr adopt(T* created) {
        ComPtr owner;
        owner.object_ = created;
        return owner;
    }

    void reset() {
        if (auto* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }
    // For an out-parameter that receives a new reference.
    T** put() {
        reset();
        return &object_;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

struct CoTaskMemFreer {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
// A string the engine returns; the caller frees it with CoTaskMemFree.
using EngineString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

// A handler interface (one method, Invoke, after IUnknown) implemented by a function. Reference
// counted like any COM object: the engine keeps it for as long as it may call it.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

template <typename Interface, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    static ComPtr<Interface> make(Function invoke) {
        return ComPtr<Interface>::adopt(new Handler(std::move(invoke)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid != __uuidof(IUnknown) && iid != __uuidof(Interface)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    // A handler removed while it runs (its event's owner let go of in the handler) lives until it returns.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        AddRef();
        const HRESULT result = invoke_(args...);
        Release();
        return result;
    }

private:
    explicit Handler(Function invoke) : invoke_(std::move(invoke)) {}
    ~Handler() = default;

    std::atomic<ULONG> references_{1};
    Function invoke_;
};

template <typename Interface>
ComPtr<Interface> make_handler(typename Handler<Interface>::Function invoke) {
    return Handler<Interface>::make(std::move(invoke));
}

} // namespace tarion2::platform::win32::webview2
