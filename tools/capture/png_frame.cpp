/*
 * Encodes one RGB picture to a PNG file in a single call; the file handle and the encoder are
 * released on every return path.
 */
#include "tools/capture/png_frame.h"

#include <spng.h>

#include <cstdio>
#include <memory>

bool write_png_frame(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    // Declared after the file so that it is destroyed first; it writes through that handle.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_png_file(ctx.get(), file.get());
    // Frames are many and large; fast compression keeps the writer from becoming the slow stage.
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &header);
    // Widened before multiplying, so large pictures do not overflow int.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    const int status = spng_encode_image(ctx.get(), rgb, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    ctx.reset();
    // stdio buffers the output, so a full disk may show only at the flush.
    if (status != 0 || std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write " + path + (status != 0 ? std::string(": ") + spng_strerror(status) : "");
        return false;
    }
    return true;
}
