// A shared object loaded with dlopen and looked up with dlsym.
#pragma once

#include <string>

namespace kelvane {

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary();

    // Not loaded on failure.
    static DynamicLibrary open(const std::string& path);
    bool is_loaded() const { return handle_ != nullptr; }
    // Null when absent.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace platform

}  // namespace kelvane
