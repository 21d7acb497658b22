#pragma once
// Pixel buffers of many megabytes, aligned to a huge page and backed by
// huge pages where the system gives them: a fresh 4 KB page costs a fault
// on first touch, and an image or a canvas touches tens of thousands.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

struct FreeHugePixels {
    void operator()(void* p) const;
};
using HugePixels = std::unique_ptr<uint32_t[], FreeHugePixels>;

// Room for `pixels` pixels, uninitialised; empty when out of memory.
HugePixels allocateHugePixels(size_t pixels);

// `bytes` bytes, in huge pages when they fill one at least;
// nullptr when out of memory. Released with FreeHugePixels.
void* allocateHugeBytes(size_t bytes);

// A vector allocator for pixel bytes: large buffers in huge pages, and
// resize() leaves new elements uninitialised, since every pixel is written
// before it is read.
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = allocateHugeBytes(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { FreeHugePixels{}(p); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PixelAllocator<U>&) const { return false; }
};

using PixelBytes = std::vector<unsigned char, PixelAllocator<unsigned char>>;
