// The web page's picture decoder, run as a Web Worker of its own (zeppelund-decoder.js, built with
// Emscripten's BUILD_AS_WORKER), so that decoding a picture never holds up the page's frames.
// decode_picture takes one request: a byte saying whether to flip the picture (non-zero: the first
// row in memory is its bottom row), then the PNG file's bytes. It decodes them as the program
// does (png_decode_bgra_premultiplied, with its limits) and answers with the width and the height
// (4 bytes each, in the machine's order) and the premultiplied BGRA pixels, or with nothing when
// the bytes are no picture it can decode. The page uploads the answer; whether the GL can hold
// the picture's size is asked there.
// Threads: the worker's own; one request at a time, in the order they were posted.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file_read.h"
#include "platform/png_decode.h"

namespace {

// The decoder reads a file: the worker's own file system holds the one picture being decoded.
constexpr const char* picture_path = "/picture.png";

bool write_picture_file(const char* bytes, std::size_t size) {
    std::FILE* file = file_create_stream(picture_path);
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void decode_picture(char* request, int size) {
    DecodedImage image;
    if (size < 1 || !write_picture_file(request + 1, static_cast<std::size_t>(size) - 1) ||
        !png_decode_bgra_premultiplied(picture_path, request[0] != 0, image)) {
        emscripten_worker_respond(nullptr, 0);
        return;
    }
    std::vector<char> answer;
    try {
        answer.resize(2 * sizeof(std::uint32_t) + image.pixels.size());
    } catch (const std::bad_alloc&) {
        emscripten_worker_respond(nullptr, 0);
        return;
    }
    std::memcpy(answer.data(), &image.width, sizeof(std::uint32_t));
    std::memcpy(answer.data() + sizeof(std::uint32_t), &image.height, sizeof(std::uint32_t));
    std::memcpy(answer.data() + 2 * sizeof(std::uint32_t), image.pixels.data(), image.pixels.size());
    emscripten_worker_respond(answer.data(), static_cast<int>(answer.size()));
}
