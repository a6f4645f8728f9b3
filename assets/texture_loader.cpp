#include "assets/texture_loader.h"

#include <GL/gl.h>
#include <GL/glext.h>  // GL_BGRA: beyond GL 1.1, where some platforms' gl.h stops

std::atomic<std::int32_t> textures_ready{0};

void make_placeholder_texture(std::uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

namespace {

// Whether the GL of the current context can hold an image of that size; the loader asks before
// anything is decoded.
bool texture_fits(std::uint32_t width, std::uint32_t height) {
    GLint proxy_width = 0;
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxy_width);
    return proxy_width != 0;
}

}  // namespace

void load_texture_file(const char* path, std::uint32_t name, bool flip) {
    DecodedImage image;
    if (png_decode_bgra_premultiplied(path, flip, image, texture_fits)) upload_texture_image(image, name);
}

bool upload_texture_image(const DecodedImage& image, std::uint32_t name) {
    // Decoded elsewhere, the image may not have been asked about: a refused upload would leave the
    // placeholder with this image's parameters.
    if (!texture_fits(image.width, image.height)) return false;
    const auto width = static_cast<GLsizei>(image.width);
    const auto height = static_cast<GLsizei>(image.height);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are width x 4 bytes, so the default unpack alignment of 4 fits every width.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Another context sees a shared texture's new contents only once this context has flushed
    // the commands that made them; drivers that batch would otherwise hold the image back.
    glFlush();
    return true;
}

void texture_loader_run(void (*after_row)(const TextureEntry& row)) {
    for (std::uint32_t name = 1; name <= picture_count; ++name) make_placeholder_texture(name);
    glFlush();  // the placeholders reach the main context before any image does
    for (std::size_t i = 0; i < texture_table.size(); ++i) {
        const TextureEntry& row = texture_table[i];
        load_texture_file(row.path, row.name, row.flip);
        // Start-up waits for the first two images only, whether or not they loaded.
        if (i == 1) textures_ready.store(1);
        if (after_row) after_row(row);
    }
}

int texture_loader_thread(void*) {
    texture_loader_run(nullptr);
    return 0;
}
