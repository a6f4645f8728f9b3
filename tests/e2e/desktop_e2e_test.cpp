// The show and the rehearsal on desktops as viewers have them (scripts/with-desktop): a bare X
// server, an X server under a window manager with a panel, and a Wayland compositor. Each run
// takes screenshots and reads the picture's rectangle off them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string with_desktop = WITH_DESKTOP;

// Shell helpers for every desktop (the tests' scripts run with bash in the show's folder): a screenshot as PPM (the whole screen, or a region on sway
// given as grim's "X,Y WxH"), a key press, and a wait for the window to take the keyboard.
const std::string helpers =
    "shot() { if [ \"$DESKTOP\" = sway ]; then grim ${2:+-g \"$2\"} -t ppm \"$1\"; "
    "else import -window root -depth 8 \"ppm:$1\"; fi; }; "
    "key() { if [ \"$DESKTOP\" = sway ]; then wtype -k \"$1\"; else xdotool key \"$1\"; fi; }; "
    // X11: the window is mapped. Wayland: the client's keyboard has entered its surface, so a key
    // sent now reaches it (its protocol log, WAYLAND_DEBUG, says so).
    "focused() { if [ \"$DESKTOP\" = sway ]; then "
    "for i in $(seq 300); do grep -q \"wl_keyboard@[0-9]*[.]enter\" err.txt && return; sleep 0.1; done; "
    "else timeout 30 xdotool search --sync --onlyvisible --class \"$1\" > /dev/null; fi; }; "
    // Screenshots until the pixel at X Y is the red picture, at most 30 s.
    "shot_until_red() { for i in $(seq 60); do sleep 0.5; shot \"$1\" \"${4:-}\"; "
    "[ \"$(convert \"$1\" -format \"%[fx:p{$2,$3}.r*2-p{$2,$3}.g]\" info:)\" = 2 ] && break; done; }; ";

// The rows and columns that hold anything but black.
struct Extent {
    int top = -1, bottom = -1, left = -1, right = -1;
};

Extent non_black_extent(const Picture& picture) {
    Extent e;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            if (e.top < 0) e.top = y;
            e.bottom = y;
            if (e.left < 0 || x < e.left) e.left = x;
            if (x > e.right) e.right = x;
        }
    }
    return e;
}

std::string describe(const Extent& e) {
    return "rows " + std::to_string(e.top) + ".." + std::to_string(e.bottom) + ", columns " + std::to_string(e.left) +
           ".." + std::to_string(e.right);
}

}  // namespace

// The show covers the whole screen on each desktop: nothing else shows (the panel that was there
// before is covered), the slide of scene 3 is cut off exactly at the 16:9 letterbox of the screen
// (1280x1024: rows 152 to 871; 1024x768: rows 96 to 671), its red picture shows, and Escape ends
// the show with status 0. On sway the compositor's own tree has the window full screen on the
// output; no rule asks for that, the window does.
TEST(DesktopEndToEnd, ShowCoversTheScreenAndEscapeEndsIt) {
    struct Case {
        const char* desktop;
        int width, height;
        int top, bottom;  // the letterbox's first and last row
    };
    const Case cases[] = {
        {"x11", 1280, 1024, 152, 871},
        {"x11-panel", 1280, 1024, 152, 871},
        {"sway", 1024, 768, 96, 671},
    };
    for (const Case& c : cases) {
        const fs::path folder = make_red_slide_show("desktop");
        ASSERT_FALSE(folder.empty());
        const int red_x = c.width * 5 / 8, red_y = c.height / 2;
        std::ostringstream script;
        script << helpers << "shot before.ppm; "
               << "WAYLAND_DEBUG=1 SDL_AUDIODRIVER=dummy timeout 120 " ZEPPELUND_PROGRAM " > out.txt 2> err.txt & p=$!; "
               << "focused zeppelund; shot_until_red during.ppm " << red_x << " " << red_y << "; "
               << "if [ \"$DESKTOP\" = sway ]; then swaymsg -t get_tree | jq -r '.. | objects | "
                  "select(.app_id? == \"zeppelund\") | \"window \\(.fullscreen_mode) \\(.rect.x) \\(.rect.y) "
                  "\\(.rect.width) \\(.rect.height)\"'; fi; "
               << "key Escape; wait $p; echo status $?";
        ASSERT_TRUE(write_text(folder / "run.sh", script.str()));
        const CommandResult run = run_in_folder(folder, with_desktop + " " + c.desktop + " bash run.sh 2> desktop.txt");
        const std::string expected_tree = std::string(c.desktop) == "sway" ? "window 1 0 0 1024 768\n" : "";
        EXPECT_EQ(run.output, expected_tree + "status 0\n") << c.desktop << "\n" << read_text(folder / "desktop.txt");

        const Picture before = read_ppm(folder / "before.ppm");
        const Picture during = read_ppm(folder / "during.ppm");
        ASSERT_EQ(during.width, c.width) << c.desktop;
        ASSERT_EQ(during.height, c.height) << c.desktop;
        const Extent extent = non_black_extent(during);
        std::printf("%s: picture at %s (letterbox rows %d..%d expected)\n", c.desktop, describe(extent).c_str(), c.top,
                    c.bottom);
        EXPECT_EQ(extent.top, c.top) << c.desktop;
        EXPECT_EQ(extent.bottom, c.bottom) << c.desktop;
        const std::uint8_t* red = during.at(red_x, red_y);
        EXPECT_EQ(red[0], 255) << c.desktop << ": the picture on the slide";
        EXPECT_EQ(red[1], 0) << c.desktop << ": the picture on the slide";
        if (std::string(c.desktop) == "x11-panel") {
            // The panel was there at the screen's bottom edge before the show covered it.
            const std::uint8_t* panel = before.at(c.width / 2, c.height - 5);
            EXPECT_LT(panel[0] + panel[1] + panel[2], 3 * 128) << "no panel to cover";
        }
        fs::remove_all(folder);
    }
}

// The rehearsal's window on sway follows its size: tiled at first, then made floating and resized
// by the compositor (600x500 with its title bar and borders), it letterboxes the picture to the
// new drawable: c = w * 1000 / 1777 rows, (h - c) / 2 from the bottom.
TEST(DesktopEndToEnd, RehearsalLetterboxesAfterAResizeOnSway) {
    const fs::path folder = make_red_slide_show("rehearse");
    ASSERT_FALSE(folder.empty());
    // Made floating, the window moves at once and takes its new size only once the client has
    // drawn at that size, so the script waits for the size, not for any change. Screenshots are
    // then taken until one shows the letterbox the window's size implies (at most 30 s), each
    // between two reads of the geometry that agree, so the picture and the size it is checked
    // against belong together.
    const std::string script =
        helpers + "geometry() { swaymsg -t get_tree | jq -r '.. | objects | select(.app_id? == \"zeppelund-rehearse\") | "
        "\"\\(.rect.x + .window_rect.x),\\(.rect.y + .window_rect.y) \\(.window_rect.width)x\\(.window_rect.height)\"'; }; "
        "WAYLAND_DEBUG=1 SDL_AUDIODRIVER=dummy timeout 120 " ZEPPELUND_REHEARSE +
        " --show . > out.txt 2> err.txt & p=$!; focused; key h; "
        "for i in $(seq 600); do tiled=$(geometry); [ -n \"$tiled\" ] && break; sleep 0.1; done; "
        "swaymsg -q \"[app_id=zeppelund-rehearse] floating enable, resize set width 600 px height 500 px\"; "
        "for i in $(seq 600); do g=$(geometry); [ -n \"$g\" ] && [ \"${g#* }\" != \"${tiled#* }\" ] && break; sleep 0.1; done; "
        "for i in $(seq 120); do g=$(geometry); set -- $g ${g#* }; w=${3%x*}; h=${3#*x}; "
        "c=$((w * 1000 / 1777)); shot window.ppm \"$g\"; "
        "[ \"$(geometry)\" = \"$g\" ] && "
        "case $(convert window.ppm -format %@ info:) in *x$c+*+$((h - (h - c) / 2 - c))) break ;; esac; "
        "sleep 0.25; done; "
        "echo \"tiled ${tiled#* } resized $w $h\"; "
        "key Escape; wait $p; echo status $?";
    ASSERT_TRUE(write_text(folder / "run.sh", script));
    const CommandResult run = run_in_folder(folder, with_desktop + " sway bash run.sh 2> desktop.txt");
    int tiled_width = 0, tiled_height = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "tiled %dx%d resized %d %d", &tiled_width, &tiled_height, &width, &height), 4)
        << run.output << read_text(folder / "desktop.txt");
    EXPECT_NE(run.output.find("status 0\n"), std::string::npos) << run.output;
    EXPECT_TRUE(width != tiled_width || height != tiled_height) << "the window was not resized";
    const Picture window = read_ppm(folder / "window.ppm");
    ASSERT_EQ(window.width, width);
    ASSERT_EQ(window.height, height);
    const int picture_rows = width * 1000 / 1777;
    // The viewport's offset counts from the bottom; the screenshot's rows from the top.
    const int top = height - (height - picture_rows) / 2 - picture_rows;
    const Extent extent = non_black_extent(window);
    std::printf("rehearsal on sway, tiled %dx%d, resized to %dx%d: picture at %s (letterbox rows %d..%d expected)\n",
                tiled_width, tiled_height, width, height, describe(extent).c_str(), top, top + picture_rows - 1);
    EXPECT_EQ(extent.top, top);
    EXPECT_EQ(extent.bottom, top + picture_rows - 1);
    fs::remove_all(folder);
}
