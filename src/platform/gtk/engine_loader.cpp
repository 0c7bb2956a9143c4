#include "engine_loader.hpp"

#include <dlfcn.h>

namespace tarion2::platform::gtk {

namespace {

// The WebKitGTK library the module is linked against.
constexpr const char* engine_runtime = "libwebkit2gtk-4.1.so.0";

} // namespace

std::variant<Tarion2AttachEngine, EngineFailure> load_engine() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto module = (program.parent_path() / TARION2_ENGINE_MODULE).lexically_normal();
    if (error) {
        return EngineFailure{false, module, "cannot locate the program: " + error.message()};
    }
    // Loaded first on its own, so a failure names the runtime rather than the module; the
    // module's own load then finds it loaded.
    if (dlopen(engine_runtime, RTLD_NOW | RTLD_LOCAL) == nullptr) {
        return EngineFailure{true, module, dlerror()};
    }
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return EngineFailure{false, module, dlerror()};
    }
    void* entry = dlsym(handle, attach_engine_symbol);
    if (entry == nullptr) {
        dlclose(handle);
        return EngineFailure{false, module, std::string("it has no entry point ") + attach_engine_symbol};
    }
    return reinterpret_cast<Tarion2AttachEngine>(entry);
}

} // namespace tarion2::platform::gtk
