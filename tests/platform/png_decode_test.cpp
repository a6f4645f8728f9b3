#include "platform/png_decode.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The stored bytes for a straight pixel, computed as real numbers: 255 x a x c rounded, blue first.
std::vector<std::uint8_t> premultiplied_bgra(double r, double g, double b, double a) {
    auto byte = [&](double c) { return static_cast<std::uint8_t>(std::lround(255.0 * a * c)); };
    return {byte(b), byte(g), byte(r), static_cast<std::uint8_t>(std::lround(255.0 * a))};
}

struct StraightPixel {
    double r, g, b, a;  // fractions of 1
};

std::vector<std::uint8_t> expected_bgra(const std::vector<StraightPixel>& pixels) {
    std::vector<std::uint8_t> out;
    for (const StraightPixel& p : pixels) {
        const auto bytes = premultiplied_bgra(p.r, p.g, p.b, p.a);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> host_order16(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

struct ConversionCase {
    const char* what;
    PngFixture png;
    std::vector<StraightPixel> pixels;  // what the picture shows, top row first
};

std::vector<ConversionCase> conversion_cases() {
    const double h = 128.0 / 255.0;
    std::vector<ConversionCase> cases;
    cases.push_back({"RGBA with partial alpha",
                     {2, 2, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false,
                      {255, 0, 0, 255, 200, 100, 50, 128, 10, 20, 30, 0, 255, 255, 255, 1}, {}, false, {}},
                     {{1, 0, 0, 1}, {200 / 255.0, 100 / 255.0, 50 / 255.0, h}, {10 / 255.0, 20 / 255.0, 30 / 255.0, 0},
                      {1, 1, 1, 1 / 255.0}}});
    cases.push_back({"opaque RGB",
                     {3, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR, false, {1, 2, 3, 250, 128, 7, 0, 255, 0}, {}, false, {}},
                     {{1 / 255.0, 2 / 255.0, 3 / 255.0, 1}, {250 / 255.0, h, 7 / 255.0, 1}, {0, 1, 0, 1}}});
    cases.push_back({"grey with alpha",
                     {2, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, false, {200, 100, 77, 255}, {}, false, {}},
                     {{200 / 255.0, 200 / 255.0, 200 / 255.0, 100 / 255.0}, {77 / 255.0, 77 / 255.0, 77 / 255.0, 1}}});
    cases.push_back({"2-bit grey, scaled to full bytes",
                     {4, 1, 2, SPNG_COLOR_TYPE_GRAYSCALE, false, {0b00011011}, {}, false, {}},
                     {{0, 0, 0, 1}, {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}, {1, 1, 1, 1}}});
    {
        ConversionCase c{"palette with tRNS (the last entry has no alpha: opaque)",
                         {3, 1, 8, SPNG_COLOR_TYPE_INDEXED, false, {2, 0, 1}, {{90, 180, 240, 0}, {10, 20, 30, 0}, {255, 0, 255, 0}}, true, {}},
                         {{1, 0, 1, 1}, {90 / 255.0, 180 / 255.0, 240 / 255.0, 60 / 255.0}, {10 / 255.0, 20 / 255.0, 30 / 255.0, 0}}};
        c.png.trns.n_type3_entries = 2;
        c.png.trns.type3_alpha[0] = 60;
        c.png.trns.type3_alpha[1] = 0;
        cases.push_back(c);
    }
    {
        ConversionCase c{"RGB with a tRNS colour key",
                         {2, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR, false, {9, 8, 7, 9, 8, 6}, {}, true, {}},
                         {{9 / 255.0, 8 / 255.0, 0, 0}, {9 / 255.0, 8 / 255.0, 6 / 255.0, 1}}};
        c.png.trns.red = 9;
        c.png.trns.green = 8;
        c.png.trns.blue = 7;
        cases.push_back(c);
    }
    cases.push_back({"16-bit RGBA, premultiplied at full precision",
                     {2, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false,
                      host_order16({65535, 32768, 257, 32768, 1000, 60000, 65535, 65535}), {}, false, {}},
                     {{1, 32768 / 65535.0, 257 / 65535.0, 32768 / 65535.0},
                      {1000 / 65535.0, 60000 / 65535.0, 1, 1}}});
    cases.push_back({"16-bit grey",
                     {2, 1, 16, SPNG_COLOR_TYPE_GRAYSCALE, false, host_order16({0x8080, 0x7F7F}), {}, false, {}},
                     {{0x8080 / 65535.0, 0x8080 / 65535.0, 0x8080 / 65535.0, 1},
                      {0x7F7F / 65535.0, 0x7F7F / 65535.0, 0x7F7F / 65535.0, 1}}});
    return cases;
}

}  // namespace

TEST(PngDecode, EveryColourTypeBecomesPremultipliedBgra) {
    TempDir dir;
    for (const ConversionCase& c : conversion_cases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "image.png";
        const std::vector<std::uint8_t> png = encode_png(c.png);
        ASSERT_FALSE(png.empty()) << "fixture not encodable";
        write_bytes(path, png);
        DecodedImage image;
        ASSERT_TRUE(png_decode_bgra_premultiplied(path.c_str(), false, image));
        EXPECT_EQ(image.width, c.png.width);
        EXPECT_EQ(image.height, c.png.height);
        EXPECT_EQ(image.pixels, expected_bgra(c.pixels));
    }
}

// Each row has its own colour; flipping must reverse the rows and keep the order within a row.
// Interlaced images go through the same path and must come out the same.
TEST(PngDecode, FlipStoresTheBottomRowFirst) {
    constexpr std::uint32_t width = 9, height = 7;  // more than one Adam7 block in both directions
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(30 * y), static_cast<std::uint8_t>(20 * x), 255, 255});
    auto bgra_row = [&](std::uint32_t y) {
        std::vector<std::uint8_t> row;
        for (std::uint32_t x = 0; x < width; ++x)
            row.insert(row.end(), {255, static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(30 * y), 255});
        return row;
    };
    TempDir dir;
    for (bool interlaced : {false, true}) {
        PngFixture png{width, height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, interlaced, rgba, {}, false, {}};
        const std::string path = dir / "rows.png";
        write_bytes(path, encode_png(png));
        for (bool flip : {false, true}) {
            SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + (flip ? ", flipped" : ", not flipped"));
            DecodedImage image;
            ASSERT_TRUE(png_decode_bgra_premultiplied(path.c_str(), flip, image));
            ASSERT_EQ(image.pixels.size(), width * height * 4u);
            for (std::uint32_t row = 0; row < height; ++row) {
                const std::uint32_t picture_row = flip ? height - 1 - row : row;
                const std::vector<std::uint8_t> stored(image.pixels.begin() + row * width * 4,
                                                       image.pixels.begin() + (row + 1) * width * 4);
                EXPECT_EQ(stored, bgra_row(picture_row)) << "row " << row;
            }
        }
    }
}

namespace {

// A PNG signature and a bare IHDR chunk claiming the given size, CRC correct.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = encode_rgba_png(1, 1, {1, 2, 3, 4});
    // Keep the signature and IHDR of a real file, then patch the size and the chunk's CRC.
    png.resize(8 + 8 + 13 + 4);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(16, width);
    put32(20, height);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, ~crc);
    return png;
}

}  // namespace

TEST(PngDecode, BadFilesFailAndLeaveTheImageEmpty) {
    std::vector<std::uint8_t> good = encode_rgba_png(4, 4, std::vector<std::uint8_t>(64, 200));
    ASSERT_GT(good.size(), 60u);
    // The image data chunk follows the signature (8 bytes) and IHDR (25 bytes); damage a byte of
    // its compressed data, which both its CRC and the compressed stream's own checks catch.
    std::vector<std::uint8_t> corrupt = good;
    corrupt[33 + 8 + 4] ^= 0x55;
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() - 20));
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool write = true;
    };
    const std::vector<Case> cases = {
        {"missing file", {}, false},
        {"empty file", {}},
        {"not a PNG", text},
        {"corrupt image data", corrupt},
        {"truncated inside the image data", truncated},
        {"signature and header only", png_header_only(4, 4)},
        {"wider than the decoder's limit", png_header_only(70000, 2)},
        {"byte size over 32 bits", png_header_only(65536, 16384)},
        {"too many pixels for a texture", png_header_only(12000, 12000)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / (std::string(c.what) + ".png");
        if (c.write) write_bytes(path, c.bytes);
        DecodedImage image;
        image.width = 99;
        image.pixels.assign(8, 1);
        EXPECT_FALSE(png_decode_bgra_premultiplied(path.c_str(), true, image));
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_TRUE(image.pixels.empty());
    }
    // The damage above is what fails them: the intact file decodes.
    write_bytes(dir / "good.png", good);
    DecodedImage image;
    EXPECT_TRUE(png_decode_bgra_premultiplied((dir / "good.png").c_str(), true, image));
}

namespace {

// Caps the address space a little above what the process uses, then decodes: exits 0 when the
// decode failed cleanly, 1 when it claimed success.
[[noreturn]] void decode_with_little_memory(const std::string& path) {
    cap_address_space_above_use(rlim_t{32} << 20);
    DecodedImage image;
    const bool decoded = png_decode_bgra_premultiplied(path.c_str(), false, image);
    std::_Exit(decoded || !image.pixels.empty() || image.width != 0 ? 1 : 0);
}

}  // namespace

// A pixel buffer the machine cannot give fails the decode like any bad file; it must not end the
// loader thread, and with it the show. The header claims 16384 x 2048 pixels (128 MiB as BGRA),
// inside the decoder's limits, while the address space is capped 32 MiB above what is in use.
TEST(PngDecode, APixelBufferThatCannotBeAllocatedFailsTheDecode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = dir / "large.png";
    write_bytes(path, png_header_only(16384, 2048));
    EXPECT_EXIT(decode_with_little_memory(path), ::testing::ExitedWithCode(0), "");
}
