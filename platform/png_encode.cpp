/*
 * Encodes raw pixels to PNG bytes in memory through libspng, then hands the finished bytes to
 * file_save. An empty vector is the failure signal between the two steps: png_write_file stops on
 * it with its own message, while later errors are left to file_save.
 */
#include "platform/png_encode.h"

#include "platform/file_save.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <string_view>

std::vector<std::uint8_t> png_encode(const std::uint8_t* pixels, int width, int height, int channels,
                                     PngCompression compression) {
    // Must come before the unsigned casts below, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return {};
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return {};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (compression == PngCompression::Fast) spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // Widened before multiplying, since int would overflow: 30000 x 30000 x 4 is 3,600,000,000
    // bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
    int status = spng_set_ihdr(ctx.get(), &ihdr);
    if (status == 0) status = spng_encode_image(ctx.get(), pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t png_size = 0;
    // libspng gives up ownership of this buffer, so it needs its own free beside the context's.
    std::unique_ptr<void, decltype(&std::free)> png(
        status == 0 ? spng_get_png_buffer(ctx.get(), &png_size, &status) : nullptr, std::free);
    if (status != 0 || !png) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(png.get());
    return std::vector<std::uint8_t>(bytes, bytes + png_size);
}

bool png_write_file(const std::string& path, const std::uint8_t* pixels, int width, int height, int channels,
                    std::string& error, PngCompression compression) {
    const std::vector<std::uint8_t> png = png_encode(pixels, width, height, channels, compression);
    if (png.empty()) {
        error = path + ": cannot write: libspng refuses a " + std::to_string(width) + "x" + std::to_string(height) +
                " picture";
        return false;
    }
    return png_write_encoded_file(path, png, error);
}

bool png_write_encoded_file(const std::string& path, const std::vector<std::uint8_t>& png, std::string& error) {
    // PNG data contains zero bytes, so the view takes an explicit length; it borrows the vector's
    // bytes without copying.
    return file_save(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error);
}
