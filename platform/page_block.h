// The one owner of a page-allocator block: zero-filled unless asked for
// unset, freed when its owner goes, moved and never copied. Images and work
// rows are held in these. A block from the C library's malloc() that was
// handed over (a plug-in's bitmap kept as the image) is owned the same way
// and freed with free().
#pragma once

#include "platform/page_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kelvane {

namespace platform {

class PageBlock {
public:
    PageBlock() = default;
    // Empty when bytes is 0, above page_alloc_limit, or the system refuses.
    static PageBlock allocate(std::uint64_t bytes, block_fill fill = block_fill::zeroed)
    {
        PageBlock block;
        block.data_ = static_cast<std::uint8_t*>(page_alloc(bytes, fill));
        block.bytes_ = block.data_ ? bytes : 0;
        return block;
    }
    // Takes over block, of bytes bytes, from malloc(): from now on this is
    // its one owner. Empty when block is null.
    static PageBlock adopt_malloc_block(void* block, std::uint64_t bytes)
    {
        PageBlock owner;
        owner.data_ = static_cast<std::uint8_t*>(block);
        owner.bytes_ = block ? bytes : 0;
        owner.from_malloc_ = block != nullptr;
        return owner;
    }
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    PageBlock(PageBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
          from_malloc_(std::exchange(other.from_malloc_, false))
    {}
    PageBlock& operator=(PageBlock&& other) noexcept
    {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
            from_malloc_ = std::exchange(other.from_malloc_, false);
        }
        return *this;
    }
    ~PageBlock() { reset(); }

    void reset()
    {
        if (from_malloc_)
            std::free(data_);
        else
            page_free(data_);
        data_ = nullptr;
        bytes_ = 0;
        from_malloc_ = false;
    }
    std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return bytes_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::uint8_t* data_ = nullptr;
    std::uint64_t bytes_ = 0;
    bool from_malloc_ = false;
};

}  // namespace platform

}  // namespace kelvane
