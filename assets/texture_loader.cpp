#include "assets/texture_loader.h"

#include "host/display_host.h"
#include "platform/png_decode.h"

#include <GL/gl.h>
#include <GL/glext.h>  // GL_BGRA: beyond GL 1.1, where some platforms' gl.h stops

const std::array<TextureEntry, 17> texture_table = {{
    {1, "res/empty.png", true},
    {6, "res/screen1.png", true},
    {7, "res/screen2.png", true},
    {8, "res/screen3.png", true},
    {9, "res/screen4.png", true},
    {10, "res/greetings.png", true},
    {11, "res/credits.png", true},
    {2, "res/man.png", false},
    {3, "res/star.png", true},
    {4, "res/vrenk.png", true},
    {5, "res/truck-kindasad.png", true},
    {12, "res/star2.png", true},
    {13, "res/man2.png", false},
    {14, "res/sundownleds.png", true},
    {15, "res/trucktalks.png", true},
    {16, "res/tile.png", true},
    {17, "res/vrenkbollocks.png", true},
}};

std::atomic<std::int32_t> textures_ready{0};

void DisplayHost::make_placeholder_texture(std::uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void load_texture_file(const char* path, std::uint32_t name, bool flip) {
    DecodedImage image;
    if (!png_decode_bgra_premultiplied(path, flip, image)) return;
    // Ask the GL first whether it can hold the image: a refused upload would otherwise leave the
    // placeholder with this image's parameters.
    const auto width = static_cast<GLsizei>(image.width);
    const auto height = static_cast<GLsizei>(image.height);
    GLint proxy_width = 0;
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxy_width);
    if (proxy_width == 0) return;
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
}

void texture_loader_run(void (*after_row)(const TextureEntry& row)) {
    for (std::uint32_t name = 1; name <= 17; ++name) display_host.make_placeholder_texture(name);
    glFlush();  // the placeholders reach the main context before any image does
    for (std::size_t i = 0; i < texture_table.size(); ++i) {
        const TextureEntry& row = texture_table[i];
        load_texture_file(row.path, row.name, row.flip);
        // Start-up waits for the first two images only, whether or not they loaded.
        if (i == 1) textures_ready.fetch_add(1);
        if (after_row) after_row(row);
    }
}

int texture_loader_thread(void* loader_context) {
    SDL_GL_MakeCurrent(display_host.window, static_cast<SDL_GLContext>(loader_context));
    texture_loader_run(nullptr);
    return 0;
}
