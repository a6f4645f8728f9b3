/*
 * Builds the help text for show authors as one string, section by section: scenes, pictures, the
 * files of a show folder, then the timeline's syntax. Tables come from the catalogues, so a new
 * scene, picture, track or shape appears by itself. The prose around them is fixed text and has to
 * be kept in step by hand with the rules Parser applies in timeline_compiler.cpp. Fixed paragraphs
 * are added straight to the string, and pieces with values in them go through append.
 */
#include "tools/show_timeline/show_reference.h"

#include <cstdarg>
#include <cstdio>

#include "assets/picture_catalogue.h"
#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"

namespace {

// Declared apart from its definition because GCC takes the attribute only on a declaration. It
// makes the compiler check the arguments from the third on against the format.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
    // One call adds at most 511 characters: vsnprintf cuts the rest, a closing newline included.
    // Longer text has to be split or added with +=.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The precision of %.*s must be an int, and it is what stops printf at the end of a string_view,
// which need not end in a zero byte.
int width(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

std::string show_reference() {
    std::string out;
    out += "SCENES: 'scene <number> at <time>' picks one from a bar line on; its parameters are then the\n"
           "names of track1 .. track6 (the tracks are shared, so give each parameter a key when its scene\n"
           "starts). Ranges are what reads well on screen; a track takes any value.\n";
    for (const SceneInfo& scene : scene_catalogue) {
        append(out, "\n  scene %g  %.*s\n            %.*s\n", static_cast<double>(scene.value), width(scene.name),
               scene.name.data(), width(scene.shows), scene.shows.data());
        // Parameter i lives on track i + 1, the mapping track_of uses when it compiles a key: i =
        // 0 prints as track1.
        for (std::size_t i = 0; i < scene.parameters.size(); ++i) {
            const SceneParameter& p = scene.parameters[i];
            // An empty name marks a track the scene does not read. It still gets a line, so the
            // track numbers run on without a gap.
            if (p.name.empty()) {
                append(out, "    track%zu  (not read by this scene)\n", i + 1);
                continue;
            }
            // The widths 17 and 56 only pad: a longer name or meaning is printed whole and pushes
            // the columns after it to the right.
            append(out, "    track%zu  %-17.*s %-56.*s %.*s, %g to %g\n", i + 1, width(p.name), p.name.data(),
                   width(p.meaning), p.meaning.data(), width(p.unit), p.unit.data(), static_cast<double>(p.low),
                   static_cast<double>(p.high));
        }
    }
    out += "\n  end at <time>  writes the scene value ";
    // The first value is the one an 'end' line writes. The second opens a bracket that the text
    // after the loop closes, so the sentence fits exactly two values.
    for (std::size_t i = 0; i < show_end_values.size(); ++i)
        append(out, "%s%g", i == 0 ? "" : " (", static_cast<double>(show_end_values[i]));
    out += " also ends it): the show stops there. Any other value draws nothing.\n";

    out += "\nPICTURES: a picture parameter takes a picture's name (or its number); every picture is drawn\n"
           "on a square or wrapped on a figure by a square skin map, so other shapes are stretched. Any of\n"
           "them can go on a slide or the tiles; the list says where the show puts each one by itself and\n"
           "the size of the default show's picture. PNG, any colour type; loaded once at start-up.\n\n";
    for (const TextureEntry& entry : texture_table) {
        const std::string_view stem = picture_stem(entry);
        // The stem is the word a timeline key takes for the picture. The side is printed twice
        // because pictures are square: 512 gives 512x512.
        append(out, "  %2u %-15.*s %-24s %4ux%-4u  %.*s\n", entry.name, width(stem), stem.data(), entry.path, entry.side,
               entry.side, width(entry.use), entry.use.data());
    }

    out += "\nA SHOW FOLDER holds res/ with these files (the names are fixed):\n";
    // The two empty strings fill the name column, so the continuation lines start under the
    // description.
    append(out, "  %-36s the music, the show's clock: MP3, WAV of every kind (RF64 and\n"
           "  %-36s W64 too), AIFF, FLAC, Ogg Vorbis or Opus, by its content whatever\n"
           "  %-36s its name says; any rate; more channels mixed down to stereo\n",
           music_file_path, "", "");
    out += "  res/<picture>.png                    the 17 pictures above; a missing one shows a placeholder\n";
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        // "res/" and 32 columns make the same 36 as the music's line above, so the descriptions
        // align.
        append(out, "  res/%-32s %s\n", track_file_name(i).c_str(),
               i == scene_track_index ? "the scene track: which scene, and the end"
                                      : "a value track, written by zeppelund-timeline");
    }

    // The example 'tempo 8 4 is 150 bpm' rests on 20 rows a second: 60 x 20 / 8 = 150. It is fixed
    // text and does not follow rows_per_second.
    out += "\nTIMELINE TEXT: one statement a line, '#' starts a comment.\n"
           "  tempo <beats a minute> bpm <beats a bar> [from <seconds> s]\n"
           "                                            the music's tempo from bar 0 on (tempo 139.5 bpm 4); 'from'\n"
           "                                            puts bar 0 that far into the music, at its first downbeat\n"
           "  tempo <beats a minute> bpm <beats a bar> at <bar>\n"
           "                                            the tempo changes from that bar on; bars count on across it\n"
           "  tempo <rows a beat> <beats a bar>         the tempo in whole rows a beat (tempo 8 4 is 150 bpm)\n"
           "  scene <number> at <time>                  the scene from a bar line on\n"
           "  end at <time>                             the show ends on that bar line\n"
           "  mark <name> at <time>                     a place the rehearsal jumps to with the keys 1 to 9\n"
           "  <time> <parameter> <value> [<shape>]      a key; a number, or for a picture parameter a picture's\n"
           "                                            name (or none: a plain square)\n"
           "  repeat <count> every <length> ... done    the lines between, again and again, each <length> later\n";
    // Goes through append for the row rate, which gives both the length of a row and the rows in a
    // beat, by the formula parse_tempo uses.
    append(out,
           "  A time is <bar>[:<beat>], counted from 0, then +<rows> after it or -<rows> before it (16:2+4,\n"
           "  16-1: the row before bar 16). A row is 1/%g s; a beat is %g x 60 / <beats a minute> rows from\n"
           "  where bar 0 starts, so a beat may fall between rows: each key goes to the row nearest to its\n"
           "  time (a note says so once). Tempo lines hold for the whole text wherever they stand.\n",
           rows_per_second, rows_per_second);
    // These rules are carried out by warn_of_values_carried_in, end_motions and key in the
    // compiler; a change there needs one here.
    out += "  The six tracks are shared by the scenes: give each parameter a key where its scene starts (a\n"
           "  warning names the value it would carry in). A key of a scene on the row where the next scene\n"
           "  starts ends that scene's motion: it is kept exact up to the scene's last row, and the next\n"
           "  scene's key on that row starts the next. A key before its scene starts is an error.\n";
    out += "  Shapes, from a key to the next one of its track: ";
    for (std::size_t i = 0; i < interpolation_words.size(); ++i) {
        const InterpolationWord& w = interpolation_words[i];
        append(out, "%s%.*s", i == 0 ? "" : ", ", width(w.word), w.word.data());
    }
    // The default named here is the Interpolation::Hold that key starts from when a line has no
    // fourth word.
    out += " (hold is the default: the value stays until the next key).\n";
    return out;
}
