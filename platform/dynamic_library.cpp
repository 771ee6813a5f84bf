#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace kelvane {

namespace platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        if (handle_)
            ::dlclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

DynamicLibrary DynamicLibrary::open(const std::string& path)
{
    DynamicLibrary library;
    // Everything resolved now, so a plug-in missing a symbol fails here and
    // not in the middle of a conversion; local, so plug-ins cannot clash.
    library.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace platform

}  // namespace kelvane
