// libFuzzer target for the PNG reader: any bytes as an image file must decode or fail cleanly,
// never crash, hang or read out of bounds. An input that starts with the PNG signature is decoded
// as it is, and once more with every chunk's CRC made right, so that changed, grown and added
// chunks reach the decoder rather than stopping at their checksums; a real PNG passes unchanged.
// Any other input is applied as an XOR mask to a valid interlaced image (CRCs made right too), so
// that mutations far from a PNG still reach the image data.
#include "platform/png_decode.h"

#include <spng.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int file_descriptor = -1;
std::string file_path;
std::vector<std::uint8_t> base_png;

std::vector<std::uint8_t> make_base_png() {
    std::vector<std::uint8_t> rgba(13 * 11 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{13, 11, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, SPNG_INTERLACE_ADAM7};
    spng_set_ihdr(ctx, &ihdr);
    std::vector<std::uint8_t> png;
    if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t length = 0;
        int error = 0;
        auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
        png.assign(buffer, buffer + length);
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return png;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void fix_chunk_crcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        const std::uint32_t crc = crc32(&png[at + 4], length + 4);
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

void decode(const std::vector<std::uint8_t>& bytes) {
    if (ftruncate(file_descriptor, 0) != 0 || pwrite(file_descriptor, bytes.data(), bytes.size(), 0) < 0) std::abort();
    for (bool flip : {false, true}) {
        DecodedImage image;
        if (png_decode_bgra_premultiplied(file_path.c_str(), flip, image) &&
            image.pixels.size() != std::size_t{image.width} * image.height * 4) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file_descriptor = memfd_create("png", 0);
    file_path = "/proc/self/fd/" + std::to_string(file_descriptor);
    base_png = make_base_png();
    return file_descriptor >= 0 && !base_png.empty() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::vector<std::uint8_t> input(data, data + size);
    if (size >= sizeof signature && std::equal(signature, signature + sizeof signature, data)) {
        decode(input);
        std::vector<std::uint8_t> repaired = input;
        fix_chunk_crcs(repaired);
        if (repaired != input) decode(repaired);
    } else {
        std::vector<std::uint8_t> png = base_png;
        // The signature stays; the mask covers the chunks, and a longer mask cuts the image short.
        const std::size_t chunks = png.size() - sizeof signature;
        for (std::size_t i = 0; i < size && i < chunks; ++i) png[sizeof signature + i] ^= data[i];
        if (size > chunks) png.resize(png.size() - (size - chunks) % chunks);
        fix_chunk_crcs(png);
        decode(png);
    }
    return 0;
}
