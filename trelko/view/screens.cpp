/*
 * Turns console cells into UTF-8 text or into HTML. TextDump::add and HtmlPage::add each build one
 * screen in a string and hand it to their ByteSink in a single write, keeping only counters
 * between calls. The page's head goes out with the first add, or from finish when there was none,
 * so finish has to come once, after the last add. dump and html_page run these same writers into a
 * string, so a page built in memory has the form of a streamed one.
 */
#include "trelko/view/screens.hpp"

#include "trelko/platform/printable.hpp"
#include "trelko/platform/terminal.hpp"

namespace trelko::view {

namespace {

// Indexed by a DOS colour number: the low four bits of an attribute for the glyph, the high four
// for the background.
constexpr std::string_view kRgb[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

constexpr char kHex[] = "0123456789ABCDEF";

struct StringSink : ByteSink {
    std::string text;
    void write(std::string_view bytes) override { text += bytes; }
};

// The SGR sequence for a DOS attribute on a 16-colour terminal: the 8
// colours and their bright forms.
std::string sgr(std::uint8_t attr) {
    const TerminalLook look = terminal_look(attr, 16);
    // The first 8 colours count from 30 and the bright ones from 90: colour 4 gives 34, colour 12
    // gives 90 + 12 - 8 = 94. Backgrounds do the same from 40 and 100.
    const int fg_code = look.fg < 8 ? 30 + look.fg : 90 + look.fg - 8;
    const int bg_code = look.bg < 8 ? 40 + look.bg : 100 + look.bg - 8;
    return "\x1B[" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

// Glyphs stand only between tags, never in an attribute value, so a quotation mark needs no escape
// here.
void append_html_glyph(std::string& out, std::uint8_t c) {
    switch (c) {
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '&': out += "&amp;"; return;
        default: append_utf8(out, cp437_to_unicode(c));
    }
}

std::string html_escape(std::string_view text) {
    std::string out;
    // Going byte by byte is sound for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and match none of the cases.
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// The mask keeps the index within the table for any int: 0x1F gives entry 15.
std::string_view dos_rgb(int colour) { return kRgb[colour & 0x0F]; }

std::vector<Screen> collect_screens(std::string_view bytes, bool prompt) {
    std::vector<Screen> screens;
    Console con;
    play_screens(
        con, bytes,
        [&](const Console& c, Stop stop) {
            // Screen holds its own array of cells, so what is played later into the same console
            // does not change it.
            screens.push_back(Screen{c.cells(), stop});
            return true;
        },
        prompt);
    return screens;
}

std::string screen_text(const Screen& screen, bool colours) {
    std::string out;
    for (int y = 1; y <= Console::height; ++y) {
        // Plain rows end at their last cell that is not a space, whatever that cell's background.
        // A blank row brings this to 0 and gives just a newline.
        int last = Console::width;
        if (!colours)
            while (last > 0 && screen.cell(last, y).ch == ' ') --last;
        // No attribute equals -1, so the first cell of a coloured row always writes its colours,
        // which the reset ending the row before made necessary.
        int attr = -1;
        for (int x = 1; x <= last; ++x) {
            const Cell& cell = screen.cell(x, y);
            if (colours && cell.attr != attr) {
                attr = cell.attr;
                out += sgr(cell.attr);
            }
            append_utf8(out, cp437_to_unicode(cell.ch));
        }
        if (colours) out += "\x1B[0m";
        out += '\n';
    }
    return out;
}

// play_screens answers Stop::more itself and never hands it on, so whatever is not a pause is the
// end.
std::string separator(long number, Stop stop) {
    return "-- screen " + std::to_string(number) + (stop == Stop::pause ? ": pause --\n" : ": end --\n");
}

void TextDump::add(const Screen& screen) {
    std::string text = screen_text(screen, colours_);
    ++count_;
    if (captions_) text += separator(count_, screen.stop);
    out_.write(text);
}

void HtmlPage::head() {
    begun_ = true;
    std::string out =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" +
        html_escape(title_) +
        "</title>\n"
        "<style>\n"
        "body { margin: 16px; background: #202020; color: #d0d0d0; font: 14px sans-serif; }\n"
        "h1 { margin: 0 0 12px; font-size: 16px; font-weight: normal; }\n"
        "figure { margin: 0 0 20px; }\n"
        "figcaption { margin-top: 6px; }\n"
        ".screen { display: inline-block; margin: 0; padding: 0; background: #000000; color: #aaaaaa;\n"
        "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", Menlo, Consolas, monospace;\n"
        "  font-size: 16px; line-height: 18px; }\n"
        // Each run of cells a block of the row's full height, so that the
        // backgrounds of the rows meet and the box lines join.
        ".screen span { display: inline-block; height: 18px; vertical-align: top; }\n";
    // The digit in a class name is the colour number in hexadecimal, as add writes it: .fE is
    // yellow text, .b1 a blue background.
    for (int c = 0; c < 16; ++c) {
        out += ".f";
        out += kHex[c];
        out += " { color: " + std::string(kRgb[c]) + "; }\n";
    }
    for (int c = 0; c < 16; ++c) {
        out += ".b";
        out += kHex[c];
        out += " { background: " + std::string(kRgb[c]) + "; }\n";
    }
    out += "</style>\n</head>\n<body>\n<h1>" + html_escape(title_) + "</h1>\n";
    out_.write(out);
}

void HtmlPage::add(const Screen& s) {
    if (!begun_) head();
    // Tested after the head is written, so even a limit of 0 leaves a whole page, with finish
    // telling the count.
    if (shown_ >= max_) {
        ++left_out_;
        return;
    }
    ++shown_;
    std::string out = "<figure>\n<pre class=\"screen\">";
    for (int y = 1; y <= Console::height; ++y) {
        int x = 1;
        while (x <= Console::width) {
            // One span for each run of cells in the same attribute.
            const std::uint8_t attr = s.cell(x, y).attr;
            out += "<span class=\"f";
            // Attribute 0x1E gives "fE b1". The top bit counts as part of the background, giving
            // 16 backgrounds and no blinking.
            out += kHex[attr & 0x0F];
            out += " b";
            out += kHex[attr >> 4];
            out += "\">";
            // The first cell always matches its own attribute, so each round moves x on and the
            // outer loop ends. The width is tested before the cell is read, which keeps a run
            // inside its row.
            for (; x <= Console::width && s.cell(x, y).attr == attr; ++x) append_html_glyph(out, s.cell(x, y).ch);
            out += "</span>";
        }
        out += '\n';
    }
    out += "</pre>\n";
    if (captions_)
        out += "<figcaption>Screen " + std::to_string(shown_) +
               (s.stop == Stop::pause ? ": at a pause" : ": at the end of the file") + "</figcaption>\n";
    out += "</figure>\n";
    out_.write(out);
}

void HtmlPage::finish() {
    if (!begun_) head();
    std::string out;
    if (left_out_ > 0)
        out += "<p class=\"left-out\">" + std::to_string(left_out_) +
               (left_out_ == 1 ? " more screen" : " more screens") + " left out: a page holds at most " +
               std::to_string(max_) + ".</p>\n";
    out += "</body>\n</html>\n";
    out_.write(out);
}

std::string dump(const std::vector<Screen>& screens, bool colours, bool captions) {
    StringSink sink;
    TextDump text(sink, colours, captions);
    for (const Screen& s : screens) text.add(s);
    return sink.text;
}

std::string html_page(const std::vector<Screen>& screens, std::string_view title, bool captions, long max_screens) {
    StringSink sink;
    HtmlPage page(sink, std::string(title), captions, max_screens);
    for (const Screen& s : screens) page.add(s);
    // The closing tags are written only here, so this must precede taking the text.
    page.finish();
    return sink.text;
}

std::string title_text(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t n = utf8_text_length(bytes);
        // A length of 0 means no valid text starts here. Just one byte is taken as a glyph, then
        // decoding tries again at the next: a lone 0x82 becomes "é" and the text after it is kept.
        if (n == 0) {
            append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(bytes[0])));
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

}  // namespace trelko::view
