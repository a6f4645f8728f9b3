// PNG decoding with libspng into 32-bit premultiplied BGRA pixels, optionally flipped so that the
// first row in memory is the bottom row of the picture. Every colour type, bit depth, palette,
// tRNS chunk and interlacing comes out the same way; each colour byte is 255 x alpha x colour
// (both as fractions of 1) rounded, 16-bit images at their full precision; no gamma is applied.
// What may be decoded is decided from the header, before any memory is taken for pixels: the
// decode buffer must fit a budget of 256 MiB (64 Mpixel at 8 bits a sample, 32 Mpixel at 16, so
// 6000 x 6000 at 8 bits fits), no side may exceed 32768, and the caller may refuse a size of its
// own (the texture loader asks the GL). Oversized chunks are refused too.
// Any thread; no shared state. One pixel buffer, the result, is allocated per image, once, and
// not cleared first: the decoder writes every byte of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Leaves the bytes a vector grows by uninitialised, where std::allocator would zero them. Memory
// comes from the non-throwing operator new and a refusal becomes std::bad_alloc here, so that a
// sanitizer's allocator (which ends the process where the throwing form fails) gives the same
// clean failure as the system's.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        void* memory = count <= std::size_t(-1) / sizeof(T) ? ::operator new(count * sizeof(T), std::nothrow) : nullptr;
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width * height * 4 bytes: blue, green, red, alpha
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> pixels;
};

// Whether the caller can use a picture of that size; asked once per image, from its header.
using PictureSizeCheck = bool (*)(std::uint32_t width, std::uint32_t height);

// false, with the image left empty, when the file is missing or not a regular file, not a PNG,
// corrupt or truncated, over the budget or the side limit, refused by fits (when given), or when
// memory for its pixels runs out.
bool png_decode_bgra_premultiplied(const char* path, bool flip, DecodedImage& image, PictureSizeCheck fits = nullptr);

// The picture's size from its header alone, without decoding it: false when the file is not a PNG
// whose header the decoder accepts (its signature, header chunk, side limit and budget). What it
// takes once decoded, and as a texture, is width x height x 4 bytes.
bool png_decoded_size(const char* path, std::uint32_t& width, std::uint32_t& height);
