#include "tools/rehearse/rehearse_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "assets/texture_names.h"
#include "platform/monotonic_clock.h"
#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"
#include "tools/rehearse/textured_rect.h"
#include "tools/show_pictures/canvas.h"

namespace {

constexpr float text_size = 14;
constexpr int line_height = 18;
// Used twice: as padding between a panel's edge and its text, and as the gap between a panel and
// the viewport's edge.
constexpr int margin = 6;
// The lines change on nearly every frame (time, row, moving values); rendering their text costs
// several milliseconds, so they are rendered again at most this often. Errors show at once.
constexpr double info_refresh_seconds = 0.1;

// The result is cut at 255 characters, so a long name is shortened rather than overrunning the
// buffer. The values go through C varargs: strings must be passed as c_str() and integers must
// match the pattern's width.
std::string format(const char* pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// One block of text on a backdrop, kept as a texture until its text changes.
struct Panel {
    std::uint32_t texture = 0;
    std::vector<std::string> shown;
    int width = 0;
    int height = 0;
    // Far in the past, so that a panel never rendered counts as stale.
    double rendered_seconds = -1e9;
};

void render_panel(Panel& panel, Font& font, const std::vector<std::string>& lines, Rgba backdrop, Rgba ink) {
    float widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, text_width(font, text_size, line));
    // Rounded up so the last glyph is not clipped: a widest line of 200.3 gives 201 + 12 = 213
    // pixels.
    panel.width = static_cast<int>(std::ceil(widest)) + 2 * margin;
    panel.height = static_cast<int>(lines.size()) * line_height + 2 * margin;
    Canvas canvas = make_canvas(panel.width, panel.height, backdrop);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line's baseline sits 5 pixels above the bottom of its 18-pixel row, leaving room
        // for descenders: 19 for the first line, 37 for the second.
        const float baseline = static_cast<float>(margin + (i + 1) * line_height - 5);
        draw_text(canvas, font, text_size, margin, baseline, lines[i], ink);
    }
    std::vector<std::uint8_t> rgba(canvas.pixels.size() * 4);
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Rgba& p = canvas.pixels[i];  // premultiplied, as the blend below takes it
        for (int c = 0; c < 4; ++c) {
            const float v = c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
            // Clamped first, because a value outside 0 to 1 would wrap in the byte; 0.6 becomes
            // 153.
            rgba[i * 4 + c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
    }
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Specifies the whole image anew, since the panel's size changes with its text.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, panel.width, panel.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The default minifying filter expects mipmaps; without this the texture would be incomplete,
    // as only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    panel.shown = lines;
    panel.rendered_seconds = monotonic_seconds();
}

void draw_panel(const Panel& panel, int x, int y) {
    glBindTexture(GL_TEXTURE_2D, panel.texture);
    const auto x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    draw_textured_rect(x0, y0, x0 + static_cast<float>(panel.width), y0 + static_cast<float>(panel.height));
}

}  // namespace

struct Overlay {
    FontHandle font;
    Panel info{overlay_lines_texture, {}, 0, 0, -1e9};
    Panel errors{overlay_errors_texture, {}, 0, 0, -1e9};
    // The errors as last wrapped, and to which width: measuring them again every frame costs.
    std::vector<std::string> errors_given, errors_wrapped;
    int wrapped_width = 0;
};

std::vector<std::string> overlay_wrap(const std::vector<std::string>& lines, float width,
                                      const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string rest = line;
        while (!rest.empty() && measure(rest) > width) {
            // The longest start that fits, ended at a space when one is in it.
            std::size_t fits = 1;
            while (fits < rest.size() && measure(std::string_view(rest).substr(0, fits + 1)) <= width) ++fits;
            const std::size_t space = rest.rfind(' ', fits);
            const std::size_t cut = space != std::string::npos && space > 0 ? space : fits;
            out.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            if (!rest.empty() && rest.front() == ' ' && cut == space) rest.erase(0, 1);
        }
        if (!rest.empty() || line.empty()) out.push_back(rest);
    }
    return out;
}

std::vector<std::string> overlay_lines(const OverlayFacts& f) {
    std::vector<std::string> lines;
    lines.push_back(position_text(f.tempo, f.row) + format("   %.0f fps", f.frames_per_second));
    const SceneInfo* scene = find_scene_info(f.scene_value);
    if (f.ended) {
        lines.push_back(format("scene %g: the end of the show", static_cast<double>(f.scene_value)));
    } else if (scene == nullptr) {
        lines.push_back(format("scene %g: no scene, nothing drawn", static_cast<double>(f.scene_value)));
    } else {
        lines.push_back(format("scene %g: %.*s", static_cast<double>(f.scene_value), static_cast<int>(scene->name.size()),
                               scene->name.data()));
        for (std::size_t i = 0; i < 6; i += 2) {
            std::string line;
            for (std::size_t k = i; k < i + 2; ++k) {
                const SceneParameter& parameter = scene->parameters[k];
                const std::string label =
                    parameter.name.empty() ? format("track%zu (unused)", k + 1) : std::string(parameter.name);
                // A picture by its name, as the timeline writes it; a value that names none says so.
                const std::string_view picture = picture_stem_of_name(texture_name_of_value(f.values[k]));
                const std::string value = parameter.unit != picture_unit ? format("%9.3f", static_cast<double>(f.values[k]))
                                          : picture.empty() ? format("%g: none", static_cast<double>(f.values[k]))
                                                            : std::string(picture);
                line += format("%-22s %9s    ", label.c_str(), value.c_str());
            }
            lines.push_back(line);
        }
    }
    std::string state = f.paused ? "paused" : "playing";
    if (f.loop.on) {
        const TempoMap map = tempo_map_or_assumed(f.tempo);
        const BarBeat from = tempo_bar_beat_at_row(map, f.loop.start_row);
        const BarBeat to = tempo_bar_beat_at_row(map, f.loop.end_row);
        state += format("   loop bars %lld-%lld", static_cast<long long>(from.bar), static_cast<long long>(to.bar - 1));
    }
    state += "   tempo " + tempo_text(f.tempo, f.row) + (f.tempo.sections.empty() ? " (assumed)" : "");
    if (f.metronome) state += "   metronome";
    lines.push_back(state);
    if (!f.marks.empty()) {
        std::string marks = "marks:";
        for (std::size_t i = 0; i < f.marks.size() && i < 9; ++i) marks += format("  %zu %s", i + 1, f.marks[i].name.c_str());
        lines.push_back(marks);
    }
    if (!f.notice.empty()) lines.push_back(f.notice);
    return lines;
}

// A sanitizer's leak checker, when one is linked in (null otherwise): told which objects live until
// the process ends on purpose, so that only real leaks are reported.
extern "C" void __lsan_ignore_object(const void* object) __attribute__((weak));

Overlay* overlay_open(const std::string& font_path, std::string& error) {
    // Loaded before the overlay is allocated, so a failure leaves nothing to free.
    FontHandle font = load_font(font_path, error);
    if (!font) return nullptr;
    auto* overlay = new Overlay{};
    if (__lsan_ignore_object) __lsan_ignore_object(overlay);  // kept until the process ends
    overlay->font = std::move(font);
    return overlay;
}

void overlay_draw(Overlay& overlay, bool show_lines, const std::vector<std::string>& lines,
                  const std::vector<std::string>& errors) {
    if (!show_lines && errors.empty()) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Everything below is undone by the pops at the end: enables, blending, colour, binding,
    // texture environment, matrix mode, both matrices, and the pixel store of the upload (client
    // state, which the server's attribute stack does not hold).
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport[2], viewport[3], 0, -1, 1);  // pixels, y down, like the canvas
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the canvas is premultiplied
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    if (show_lines) {
        const bool stale = monotonic_seconds() - overlay.info.rendered_seconds >= info_refresh_seconds;
        if (lines != overlay.info.shown && (stale || overlay.info.shown.empty())) render_panel(overlay.info, *overlay.font, lines, {0, 0, 0, 0.6f}, {1, 1, 1, 1});
        draw_panel(overlay.info, margin, margin);
    }
    if (!errors.empty()) {
        if (errors != overlay.errors_given || viewport[2] != overlay.wrapped_width) {
            Font& font = *overlay.font;
            overlay.errors_wrapped = overlay_wrap(errors, static_cast<float>(viewport[2] - 4 * margin),
                                                  [&](std::string_view text) { return text_width(font, text_size, text); });
            overlay.errors_given = errors;
            overlay.wrapped_width = viewport[2];
        }
        if (overlay.errors_wrapped != overlay.errors.shown)
            render_panel(overlay.errors, *overlay.font, overlay.errors_wrapped, {0.55f, 0, 0, 0.85f}, {1, 1, 1, 1});
        draw_panel(overlay.errors, margin, viewport[3] - overlay.errors.height - margin);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}
