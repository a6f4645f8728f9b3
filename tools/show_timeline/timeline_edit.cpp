#include "tools/show_timeline/timeline_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "assets/picture_catalogue.h"
#include "timeline/track_catalogue.h"
#include "tools/show_timeline/timeline_time.h"

namespace {

// A line of the text: its content without the line break, and where the next line starts.
struct TextLine {
    std::size_t start;
    std::size_t end;   // where "\n" or "\r\n" starts; the text's end for a last line without one
    std::size_t next;  // after the break
};

// Numbered from 1 as the compiler numbers them: whatever follows the last break is a line too.
std::vector<TextLine> split_lines(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t brk = std::min(text.find('\n', start), text.size());
        const bool crlf = brk < text.size() && brk > start && text[brk - 1] == '\r';
        lines.push_back({start, crlf ? brk - 1 : brk, std::min(brk + 1, text.size())});
        start = brk + 1;
    }
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

bool only_spaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string spaces(std::ptrdiff_t count) { return std::string(static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)), ' '); }

// A word of a line, as offsets into it.
struct Word {
    std::size_t from;
    std::size_t to;
};

std::vector<Word> words_of(std::string_view content) {
    std::vector<Word> words;
    for (const std::string_view w : timeline_line_words(content)) {
        const auto from = static_cast<std::size_t>(w.data() - content.data());
        words.push_back({from, from + w.size()});
    }
    return words;
}

// The blanks that follow a changed part of a line: when they are spaces, they grow or shrink by
// `shift` so that what comes after (the next word, a comment) keeps its column, down to one space.
std::string gap_after(std::string_view gap, std::ptrdiff_t shift) {
    if (gap.empty() || !only_spaces(gap)) return std::string(gap);
    return spaces(std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(gap.size()) - shift));
}

// The line with one word replaced.
std::string replace_word(std::string_view content, Word word, std::string_view by) {
    const std::size_t after = skip_blanks(content, word.to);
    std::string out(content.substr(0, word.from));
    out += by;
    const std::string_view gap = content.substr(word.to, after - word.to);
    if (after == content.size())
        out += gap;  // nothing follows to keep in place
    else
        out += gap_after(gap, static_cast<std::ptrdiff_t>(by.size()) - static_cast<std::ptrdiff_t>(word.to - word.from));
    out += content.substr(after);
    return out;
}

// The line with a word put at `at` (the end of a word), `lead` before it.
std::string insert_word(std::string_view content, std::size_t at, std::string_view lead, std::string_view word) {
    const std::size_t after = skip_blanks(content, at);
    std::string out(content.substr(0, at));
    out.append(lead).append(word);
    const std::string_view gap = content.substr(at, after - at);
    if (after == content.size())
        out += gap;
    else
        out += gap_after(gap, static_cast<std::ptrdiff_t>(lead.size() + word.size()));
    out += content.substr(after);
    return out;
}

// The line without its last word (the one after `previous_end`); a comment after it keeps its column.
std::string remove_last_word(std::string_view content, std::size_t previous_end, Word word) {
    if (skip_blanks(content, word.to) < content.size())
        return std::string(content.substr(0, word.from)) + spaces(static_cast<std::ptrdiff_t>(word.to - word.from)) +
               std::string(content.substr(word.to));
    return std::string(content.substr(0, previous_end)) + std::string(content.substr(word.to));
}

// The blanks before word i of a new line, `so_far` characters long, as a model line sets its
// word i: out to the model's column where it pads with spaces, the same blanks where it uses tabs.
std::string gap_like(std::string_view model, std::size_t i, std::size_t so_far) {
    const std::vector<Word> w = words_of(model);
    const std::size_t gap_from = i == 0 ? 0 : w[i - 1].to;
    const std::string_view gap = model.substr(gap_from, w[i].from - gap_from);
    if (!only_spaces(gap)) return std::string(gap);
    return spaces(std::max(static_cast<std::ptrdiff_t>(w[i].from) - static_cast<std::ptrdiff_t>(so_far),
                           static_cast<std::ptrdiff_t>(i == 0 ? 0 : 1)));
}

// As the first model line that has a word i sets it; one space (none before the first word) when
// no model has one.
std::string gap_from_models(const std::vector<std::string_view>& models, std::size_t i, std::size_t so_far) {
    for (const std::string_view model : models)
        if (words_of(model).size() > i) return gap_like(model, i, so_far);
    return i == 0 ? "" : " ";
}

// The scene lines and end lines in row order (timeline_scene_spans), with the line that wrote each.
struct WrittenScene {
    int scene;  // -1 for an end line
    std::int64_t row;
    std::int64_t next_row;  // where the next scene or the end starts; the largest row when nothing follows
    const TimelineKeySource* source;
};

std::vector<WrittenScene> scene_spans(const CompiledTimeline& timeline) {
    // The compiler's scene track holds one key for each scene and end line, on its row; of lines
    // on the same row, the first written. (By row, so that a repeat block's thousands of scenes
    // are found in a time that grows with their number, not its square.)
    std::vector<const TimelineKeySource*> sources;
    for (const TimelineKeySource& s : timeline.key_sources)
        if (s.track == static_cast<std::size_t>(scene_track_index)) sources.push_back(&s);
    std::stable_sort(sources.begin(), sources.end(),
                     [](const TimelineKeySource* a, const TimelineKeySource* b) { return a->row < b->row; });
    std::vector<WrittenScene> spans;
    for (const SceneSpan& span : timeline_scene_spans(timeline.tracks[scene_track_index])) {
        const auto source = std::lower_bound(sources.begin(), sources.end(), span.start_row,
                                             [](const TimelineKeySource* s, std::int64_t row) { return s->row < row; });
        if (source == sources.end() || (*source)->row != span.start_row) continue;
        const SceneInfo* scene = find_scene_info(span.value);
        spans.push_back({scene ? static_cast<int>(scene->value) : -1, span.start_row, span.end_row, *source});
    }
    return spans;
}

const TimelineKeySource* find_written(const CompiledTimeline& timeline, std::size_t track, std::int32_t row,
                                      std::int64_t scene_row) {
    for (const TimelineKeySource& s : timeline.key_sources)
        if (s.track == track && s.row == row && s.scene_row == scene_row) return &s;
    return nullptr;
}

const SceneParameter* scene_parameter(int scene, std::size_t track) {
    const SceneInfo* info = find_scene_info(static_cast<float>(scene));
    if (!info || track < 1 || track > info->parameters.size() || info->parameters[track - 1].name.empty()) return nullptr;
    return &info->parameters[track - 1];
}

TimelineEditResult refuse(std::string why) {
    TimelineEditResult result;
    result.refusal = std::move(why);
    return result;
}

struct Editor {
    std::string_view text;
    const CompiledTimeline& timeline;
    std::vector<TextLine> lines;
    std::vector<WrittenScene> spans;

    std::string_view content(int line) const {
        const TextLine& l = lines[static_cast<std::size_t>(line - 1)];
        return text.substr(l.start, l.end - l.start);
    }

    std::string time_text(std::int64_t row) const { return format_timeline_time(timeline.tempo, row); }

    std::string scene_text(const WrittenScene& span) const {
        return "scene " + std::to_string(span.scene) + " at " + time_text(span.row);
    }

    // The rows a key of the scene may take: from its start to where the next scene starts (a key
    // there ends the scene's motion).
    std::string scene_rows_text(const WrittenScene& span) const {
        if (span.next_row == scene_span_open) return "from " + time_text(span.row) + " on";
        return "from " + time_text(span.row) + " to " + time_text(span.next_row);
    }

    std::string replaced_line(int line, std::string_view by) const {
        const TextLine& l = lines[static_cast<std::size_t>(line - 1)];
        return std::string(text.substr(0, l.start)) + std::string(by) + std::string(text.substr(l.end));
    }

    std::string removed_line(int line) const {
        const TextLine& l = lines[static_cast<std::size_t>(line - 1)];
        if (l.next > l.end || line == 1) return std::string(text.substr(0, l.start)) + std::string(text.substr(l.next));
        // The last line, with no break of its own: the break before it goes with it.
        return std::string(text.substr(0, lines[static_cast<std::size_t>(line - 2)].end));
    }

    // The text with a new line after line `after` (0: at the top), its break as that line's.
    std::string inserted_line(int after, std::string_view content_of_new) const {
        const std::string_view usual = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        if (after == 0) return std::string(content_of_new) + std::string(usual) + std::string(text);
        const TextLine& l = lines[static_cast<std::size_t>(after - 1)];
        if (l.next > l.end) {
            const std::string_view brk = text.substr(l.end, l.next - l.end);
            return std::string(text.substr(0, l.next)) + std::string(content_of_new) + std::string(brk) +
                   std::string(text.substr(l.next));
        }
        return std::string(text) + std::string(usual) + std::string(content_of_new);
    }

    // Key lines written once other than `own`, nearest to a line first (those of the track in the
    // scene before all): the models a new word or line is aligned with.
    std::vector<std::string_view> models_near(int line, int own, std::size_t track, std::int64_t scene_row) const {
        std::vector<const TimelineKeySource*> keys;
        for (const TimelineKeySource& s : timeline.key_sources)
            if (s.track != static_cast<std::size_t>(scene_track_index) && !s.repeated && s.line != own) keys.push_back(&s);
        std::stable_sort(keys.begin(), keys.end(), [&](const TimelineKeySource* a, const TimelineKeySource* b) {
            const bool a_own = a->track == track && a->scene_row == scene_row;
            const bool b_own = b->track == track && b->scene_row == scene_row;
            if (a_own != b_own) return a_own;
            return std::abs(a->line - line) < std::abs(b->line - line);
        });
        std::vector<std::string_view> models;
        for (const TimelineKeySource* k : keys) models.push_back(content(k->line));
        return models;
    }

    TimelineEditResult finish(std::string new_text, int line, std::string_view what) const {
        CompiledTimeline check;
        TimelineMessage error;
        if (!compile_timeline(new_text, check, error))
            return refuse(std::string(what) + " would not compile: " + timeline_message_text(error));
        TimelineEditResult result;
        result.done = true;
        result.text = std::move(new_text);
        result.line = line;
        return result;
    }

    TimelineEditResult run(const TimelineEdit& edit) const {
        const TimelineKeyRef& ref = edit.key;
        if (ref.track < 1 || ref.track >= track_names.size())
            return refuse("only the parameter tracks, track1 to track6, are edited here; scene lines are edited in the text");
        const auto span = std::find_if(spans.begin(), spans.end(), [&](const WrittenScene& s) {
            return s.scene >= 0 && s.scene == ref.scene && s.row == ref.scene_row;
        });
        if (ref.scene < 0) return refuse("no scene is drawn at " + time_text(ref.row) + ", so no key belongs there");
        if (span == spans.end())
            return refuse("scene " + std::to_string(ref.scene) + " no longer starts at " + time_text(ref.scene_row) +
                          ": the timeline has changed");
        const SceneParameter* parameter = scene_parameter(ref.scene, ref.track);
        const std::string name = parameter ? std::string(parameter->name) : std::string(track_names[ref.track]);
        if ((edit.kind == TimelineEditKind::set_value || edit.kind == TimelineEditKind::add) && !std::isfinite(edit.value))
            return refuse("a key's value is a finite number");
        if (edit.kind == TimelineEditKind::add) return add(edit, *span, parameter, name);

        const TimelineKeySource* key = find_written(timeline, ref.track, ref.row, ref.scene_row);
        const std::string key_text = name + "'s key at " + time_text(ref.row);
        if (!key) {
            std::string why = scene_text(*span) + " has no key of " + name + " at " + time_text(ref.row);
            if (ref.line > 0) why += " any more (it was on line " + std::to_string(ref.line) + "): the timeline has changed";
            return refuse(why);
        }
        const auto made = std::count_if(timeline.key_sources.begin(), timeline.key_sources.end(),
                                        [&](const TimelineKeySource& s) { return s.line == key->line; });
        if (made > 1)
            return refuse(key_text + " comes from line " + std::to_string(key->line) + ", which a repeat block makes " +
                          std::to_string(made) + " keys of: edit that line in the text, where it moves them all");
        const std::string_view line = content(key->line);
        const std::vector<Word> words = words_of(line);
        switch (edit.kind) {
        case TimelineEditKind::set_value:
            return finish(replaced_line(key->line, replace_word(line, words[2], timeline_value_text(parameter, edit.value))),
                          key->line, "setting " + key_text);
        case TimelineEditKind::move:
            if (edit.to_row < span->row || edit.to_row > span->next_row)
                return refuse(key_text + " stays in its scene, " + scene_text(*span) + ": " + scene_rows_text(*span) +
                              ", and " + time_text(edit.to_row) + " is not");
            return finish(replaced_line(key->line, replace_word(line, words[0], time_text(edit.to_row))), key->line,
                          "moving " + key_text + " to " + time_text(edit.to_row));
        case TimelineEditKind::remove:
            return finish(removed_line(key->line), 0, "removing " + key_text);
        case TimelineEditKind::set_shape:
            return set_shape(edit.shape, *key, words, "changing the shape of " + key_text);
        case TimelineEditKind::add:  // above
        case TimelineEditKind::set_bar_zero:  // tempo lines: edit_timeline
        case TimelineEditKind::set_bpm:
            break;
        }
        return refuse("no such edit");
    }

    TimelineEditResult set_shape(Interpolation shape, const TimelineKeySource& key, const std::vector<Word>& words,
                                 const std::string& what) const {
        const std::string_view line = content(key.line);
        const char* word = interpolation_word(static_cast<std::int32_t>(shape));
        if (!word) return refuse("no such shape: the shapes are " + std::string(interpolation_word_list));
        if (key.type == static_cast<std::int32_t>(shape)) return finish(std::string(text), key.line, what);
        // Hold is the default, written as no word at all.
        if (shape == Interpolation::Hold)
            return finish(replaced_line(key.line, remove_last_word(line, words[2].to, words[3])), key.line, what);
        if (words.size() == 4) return finish(replaced_line(key.line, replace_word(line, words[3], word)), key.line, what);
        std::vector<std::string_view> models = models_near(key.line, key.line, key.track, key.scene_row);
        std::erase_if(models, [](std::string_view m) { return words_of(m).size() < 4; });
        const std::string lead = gap_from_models(models, 3, words[2].to);
        return finish(replaced_line(key.line, insert_word(line, words[2].to, lead, word)), key.line, what);
    }

    TimelineEditResult add(const TimelineEdit& edit, const WrittenScene& span, const SceneParameter* parameter,
                           const std::string& name) const {
        const std::int32_t row = edit.key.row;
        const std::size_t track = edit.key.track;
        if (!parameter)
            return refuse(scene_text(span) + " does not read " + std::string(track_names[track]) + ", so a key there does nothing");
        if (row < span.row || row > span.next_row)
            return refuse("a key of " + scene_text(span) + " goes " + scene_rows_text(span) + ", and " + time_text(row) +
                          " is not");
        if (const TimelineKeySource* there = find_written(timeline, track, row, span.row))
            return refuse(name + " already has a key at " + time_text(row) + ", on line " + std::to_string(there->line));
        if (span.source->repeated)
            return refuse(scene_text(span) + " comes from line " + std::to_string(span.source->line) +
                          " in a repeat block: add the key in the text");
        // Beside the parameter's keys in time order: after the latest before the row, else before
        // the earliest after it; a parameter with no key yet goes after the scene's last key line.
        const TimelineKeySource* before = nullptr;
        const TimelineKeySource* after = nullptr;
        int last_line = span.source->line;
        for (const TimelineKeySource& s : timeline.key_sources) {
            if (s.scene_row != span.row || s.repeated || s.track == static_cast<std::size_t>(scene_track_index)) continue;
            last_line = std::max(last_line, s.line);
            if (s.track != track) continue;
            if (s.row < row && (!before || s.row > before->row)) before = &s;
            if (s.row > row && (!after || s.row < after->row)) after = &s;
        }
        const int new_line = before ? before->line + 1 : after ? after->line : last_line + 1;
        const TimelineKeySource* neighbour = before ? before : after;
        // The parameter is named as its keys name it (a plain track name stays one).
        std::vector<std::string> words{time_text(row),
                                       neighbour ? std::string(timeline_line_words(content(neighbour->line))[1]) : name,
                                       timeline_value_text(parameter, edit.value)};
        if (edit.shape != Interpolation::Hold) {
            const char* shape = interpolation_word(static_cast<std::int32_t>(edit.shape));
            if (!shape) return refuse("no such shape: the shapes are " + std::string(interpolation_word_list));
            words.emplace_back(shape);
        }
        const std::vector<std::string_view> models = models_near(new_line, 0, track, span.row);
        std::string new_content;
        for (std::size_t i = 0; i < words.size(); ++i) new_content += gap_from_models(models, i, new_content.size()) + words[i];
        return finish(inserted_line(new_line - 1, new_content), new_line, "adding a key of " + name + " at " + time_text(row));
    }
};

}  // namespace

TimelineEditResult edit_timeline(std::string_view text, const TimelineEdit& edit) {
    if (edit.kind == TimelineEditKind::set_bar_zero) return edit_timeline_bar_zero(text, edit.seconds);
    if (edit.kind == TimelineEditKind::set_bpm) return edit_timeline_bpm(text, edit.bar, edit.bpm);
    CompiledTimeline timeline;
    TimelineMessage error;
    if (!compile_timeline(text, timeline, error))
        return refuse("the timeline does not compile (" + timeline_message_text(error) + "): mend the text first");
    const Editor editor{text, timeline, split_lines(text), scene_spans(timeline)};
    return editor.run(edit);
}

namespace {

// The text's tempo lines as the compiler reads them (a tempo inside a repeat block is no tempo
// line): the first tempo's and the changes' line indexes, and the first statement's.
struct TempoLines {
    std::vector<std::size_t> starts, changes;
    std::size_t first_statement = 0;
};

TempoLines find_tempo_lines(std::string_view text, const std::vector<TextLine>& lines) {
    TempoLines found;
    found.first_statement = lines.size();
    bool in_block = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> w = timeline_line_words(text.substr(lines[i].start, lines[i].end - lines[i].start));
        if (w.empty()) continue;
        found.first_statement = std::min(found.first_statement, i);
        if (w[0] == "repeat") in_block = true;
        if (w[0] == "done") in_block = false;
        if (w[0] != "tempo" || in_block) continue;
        (w.size() >= 2 && w[w.size() - 2] == "at" ? found.changes : found.starts).push_back(i);
    }
    return found;
}

// A number written with at most `decimals` decimals, no trailing zeros.
std::string decimal_text(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

// The statement with a word replaced, the rest as it was (its comment's column is kept by
// edit_timeline_tempo).
std::string word_replaced(std::string_view statement, Word word, std::string_view by) {
    return std::string(statement.substr(0, word.from)) + std::string(by) + std::string(statement.substr(word.to));
}

// The text with one tempo line's statement changed by `retype` (given the statement as written,
// from its first word to its last, and its words), every other tempo line as written: through
// edit_timeline_tempo, so that only that line changes. `which` is the tempo line's place in the
// written order of edit_timeline_tempo's lines (the first tempo, then the changes); a text
// without a first tempo line gets the assumed one written first (as "tempo 8 4").
template <typename Retype>
TimelineEditResult edit_one_tempo_line(std::string_view text, std::size_t which, Retype retype) {
    const std::vector<TextLine> lines = split_lines(text);
    const TempoLines found = find_tempo_lines(text, lines);
    std::vector<std::string> statements;
    if (found.starts.empty()) statements.push_back("tempo " + decimal_text(assumed_rows_per_beat, 0) + " " +
                                                   std::to_string(assumed_beats_per_bar));
    std::vector<std::size_t> old_lines = found.starts;
    old_lines.insert(old_lines.end(), found.changes.begin(), found.changes.end());
    for (const std::size_t i : old_lines) {
        const std::string_view content = text.substr(lines[i].start, lines[i].end - lines[i].start);
        const std::vector<Word> w = words_of(content);
        statements.emplace_back(content.substr(w.front().from, w.back().to - w.front().from));
    }
    if (which >= statements.size()) return refuse("no such tempo line");
    const std::string_view statement = statements[which];
    std::optional<std::string> retyped = retype(statement, words_of(statement));
    if (!retyped) return refuse("the tempo line '" + statements[which] + "' is not one this edit understands");
    statements[which] = std::move(*retyped);
    return edit_timeline_tempo(text, statements);
}

// Which of edit_one_tempo_line's lines gives the tempo from the bar on: the first for bar 0, else
// the change written "at <bar>"; nullopt when no change is written at that bar.
std::optional<std::size_t> tempo_line_of_bar(std::string_view text, std::int64_t bar) {
    if (bar == 0) return 0;
    const std::vector<TextLine> lines = split_lines(text);
    const TempoLines found = find_tempo_lines(text, lines);
    const std::size_t first = found.starts.empty() ? 1 : found.starts.size();
    for (std::size_t k = 0; k < found.changes.size(); ++k) {
        const std::size_t i = found.changes[k];
        const std::vector<std::string_view> w = timeline_line_words(text.substr(lines[i].start, lines[i].end - lines[i].start));
        if (parse_timeline_count(w.back()) == bar) return first + k;
    }
    return std::nullopt;
}

}  // namespace

TimelineEditResult edit_timeline_bar_zero(std::string_view text, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 3600)
        return refuse("bar 0 starts from 0 to 3600 s into the music");
    const std::string from = decimal_text(std::round(seconds * 1000) / 1000, 3);
    return edit_one_tempo_line(text, 0, [&](std::string_view statement, const std::vector<Word>& w) -> std::optional<std::string> {
        const std::size_t rest = w.size() >= 4 && statement.substr(w[2].from, w[2].to - w[2].from) == "bpm" ? 4 : 3;
        if (w.size() == rest + 3) return word_replaced(statement, w[rest + 1], from);
        if (w.size() == rest) return std::string(statement) + " from " + from + " s";
        return std::nullopt;
    });
}

TimelineEditResult edit_timeline_bpm(std::string_view text, std::int64_t bar, double bpm) {
    if (!std::isfinite(bpm) || bpm < 1 || bpm > 1200) return refuse("a tempo is from 1 to 1200 beats a minute");
    const std::optional<std::size_t> which = tempo_line_of_bar(text, bar);
    if (!which) return refuse("no tempo line changes the tempo at bar " + std::to_string(bar));
    const std::string beats = decimal_text(bpm, 3);
    return edit_one_tempo_line(text, *which, [&](std::string_view statement, const std::vector<Word>& w) -> std::optional<std::string> {
        if (w.size() < 3) return std::nullopt;
        if (w.size() >= 4 && statement.substr(w[2].from, w[2].to - w[2].from) == "bpm") return word_replaced(statement, w[1], beats);
        // Rows a beat ("tempo 8 4") become beats a minute.
        return std::string(statement.substr(0, w[1].from)) + beats + " bpm " + std::string(statement.substr(w[2].from));
    });
}

TimelineEditResult edit_timeline_tempo(std::string_view text, const std::vector<std::string>& new_lines) {
    if (new_lines.empty()) return refuse("no tempo lines to write");
    const std::vector<TextLine> lines = split_lines(text);
    const auto content_of = [&](std::size_t i) { return text.substr(lines[i].start, lines[i].end - lines[i].start); };
    const TempoLines found = find_tempo_lines(text, lines);
    const std::vector<std::size_t>& starts = found.starts;
    const std::vector<std::size_t>& changes = found.changes;
    const std::size_t first_statement = found.first_statement;
    // Each line's new content (nullopt: removed), and the lines to add after a line (or at the top).
    std::vector<std::optional<std::string>> contents(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) contents[i] = std::string(content_of(i));
    std::vector<std::string> added;
    const auto retype = [&](std::size_t i, const std::string& statement) {
        const std::string_view old = content_of(i);
        const std::vector<Word> w = words_of(old);
        const std::string_view gap = old.substr(w.back().to, skip_blanks(old, w.back().to) - w.back().to);
        const std::size_t after = w.back().to + gap.size();
        std::string line = std::string(old.substr(0, w.front().from)) + statement;
        line += after == old.size() ? std::string(gap)
                                    : gap_after(gap, static_cast<std::ptrdiff_t>(statement.size()) -
                                                         static_cast<std::ptrdiff_t>(w.back().to - w.front().from));
        contents[i] = line + std::string(old.substr(after));
    };
    // Without a first tempo line the old changes go, and all the new lines come at the top.
    std::vector<std::size_t> old_lines = starts;
    if (!starts.empty()) old_lines.insert(old_lines.end(), changes.begin(), changes.end());
    else
        for (const std::size_t i : changes) contents[i] = std::nullopt;
    for (std::size_t k = 0; k < old_lines.size(); ++k) {
        if (k < new_lines.size())
            retype(old_lines[k], new_lines[k]);
        else
            contents[old_lines[k]] = std::nullopt;
    }
    for (std::size_t k = old_lines.size(); k < new_lines.size(); ++k) added.push_back(new_lines[k]);
    const std::size_t after_line = starts.empty() ? lines.size() : *std::max_element(old_lines.begin(), old_lines.end());
    const std::string usual = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string out;
    std::size_t first_at = 0;  // where the first tempo line starts in the new text
    if (starts.empty()) {
        // Before the first statement: the author's header comment stays on top.
        for (std::size_t i = 0; i < std::min(first_statement, lines.size()); ++i) {
            out += content_of(i);
            out += text.substr(lines[i].end, lines[i].next - lines[i].end);
        }
        if (!out.empty() && out.back() != '\n') out += usual;
        first_at = out.size();
        for (const std::string& line : added) out += line + usual;
        for (std::size_t i = first_statement; i < lines.size(); ++i) {
            if (!contents[i]) continue;
            out += *contents[i];
            out += text.substr(lines[i].end, lines[i].next - lines[i].end);
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == starts.front()) first_at = out.size();
            if (contents[i]) {
                out += *contents[i];
                out += text.substr(lines[i].end, lines[i].next - lines[i].end);
            }
            if (i == after_line && !added.empty()) {
                if (!out.empty() && out.back() != '\n') out += usual;
                for (const std::string& line : added) out += line + usual;
            }
        }
    }
    // A text that compiled must still compile; one that did not yet (a new one, without scenes)
    // gets the lines when they are good lines.
    CompiledTimeline check;
    TimelineMessage error, lines_error;
    if (!compile_timeline(out, check, error)) {
        std::string lines_alone;
        for (const std::string& line : new_lines) lines_alone += line + "\n";
        const bool compiled_before = compile_timeline(text, check, lines_error);
        if (compiled_before || !compile_timeline(lines_alone + "scene 0 at 0\n", check, lines_error))
            return refuse("the timeline with these tempo lines would not compile: " +
                          timeline_message_text(compiled_before ? error : lines_error));
    }
    TimelineEditResult result;
    result.done = true;
    result.line = 1 + static_cast<int>(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first_at), '\n'));
    result.text = std::move(out);
    return result;
}

TimelineKeyRef timeline_key_ref(const CompiledTimeline& timeline, std::size_t track, std::int32_t row) {
    TimelineKeyRef ref;
    ref.track = track;
    ref.row = row;
    const std::vector<WrittenScene> spans = scene_spans(timeline);
    const auto next = std::upper_bound(spans.begin(), spans.end(), row,
                                       [](std::int32_t r, const WrittenScene& s) { return r < s.row; });
    if (next == spans.begin() || std::prev(next)->scene < 0) return ref;
    ref.scene = std::prev(next)->scene;
    ref.scene_row = std::prev(next)->row;
    if (const TimelineKeySource* key = find_written(timeline, track, row, ref.scene_row)) ref.line = key->line;
    return ref;
}

std::string timeline_value_text(const SceneParameter* parameter, float value) {
    if (parameter && parameter->unit == picture_unit && value >= 1 && value <= static_cast<float>(picture_count) &&
        value == std::floor(value))
        return std::string(picture_stem_of_name(static_cast<std::uint32_t>(value)));
    char shortest[64];
    const auto [end, ec] = std::to_chars(shortest, shortest + sizeof shortest, value);
    const std::string_view text(shortest, static_cast<std::size_t>(end - shortest));
    const std::size_t point = text.find('.');
    if (!parameter || !(parameter->low < parameter->high) || point == std::string_view::npos ||
        text.find('e') != std::string_view::npos)
        return std::string(text);
    // A thousandth of the range, in whole decimals: 3 for 0 to 1, 1 for -360 to 360.
    const double step = (static_cast<double>(parameter->high) - parameter->low) / 1000;
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 9);
    if (text.size() - point - 1 <= static_cast<std::size_t>(decimals)) return std::string(text);
    const std::string out = decimal_text(value, decimals);
    return out == "-0" ? "0" : out;
}
