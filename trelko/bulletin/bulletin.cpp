#include "trelko/bulletin/bulletin.hpp"

#include <algorithm>

namespace trelko {

namespace {

std::string times(std::size_t k, unsigned char c) { return std::string(k, static_cast<char>(c)); }

void opening(std::string& out) {
    out += times(2, 178);
    leftborder(out);
}

void closing(std::string& out) {
    rightborder(out);
    out += "@08@";
    out += static_cast<char>(176);
    out += static_cast<char>(178);
    out += '\n';
}

void sep(std::string& out) {
    out += "@1A@";
    out += static_cast<char>(179);
}

void header(std::string& out, const Config& cfg, const CallerTable& table) {
    out += "@CLS@@NOPAUSE@\x1B[H";
    out += "@08@" + times(75, 178) + "\n";
    opening(out);
    out += "@1A@" + times(1, 218) + times(63, 196) + times(1, 191);
    rightborder(out);
    out += "@08@" + times(2, 178) + "\n";
    opening(out);
    sep(out);
    out += "@1E@" + centred_title(cfg.title_bar);
    sep(out);
    closing(out);
    opening(out);
    out += "@1A@" + times(1, 198) + times(7, 205) + times(1, 209) + times(42, 205) + times(1, 209) +
           times(6, 205) + times(1, 209) + times(5, 205) + times(1, 181);
    closing(out);
    infobar(out, table, 1);
}

void caller_row(std::string& out, const CallerTable& table, long n) {
    const CallerRow& row = table.row(n);
    if (n > 10) out += "@08@";
    opening(out);
    sep(out);
    out += ' ';
    out += row.caller;
    sep(out);
    const bool local = row.baud.size() > 1 && static_cast<unsigned char>(row.baud[1]) == 196;
    out += local ? "@1D@" : "@1F@";
    out += row.baud;
    sep(out);
    if (row.logged.size() < 4) out.append(4 - row.logged.size(), ' ');
    out += "@1F@";
    out += row.logged;
    if (n <= 10) {
        out += "@1A@ ";
        out += static_cast<char>(179);
        closing(out);
    } else {
        out += '\n';
    }
}

void filler_row(std::string& out) {
    out += "@08@";
    opening(out);
    sep(out);
    out += "       " + times(1, 179) + "      " + std::string(36, ' ') + times(1, 179) + "      " + times(1, 179) +
           "     \n";
}

void first_page_end(std::string& out, const Config& cfg) {
    opening(out);
    sep(out);
    out += "@3A@       ";
    sep(out);
    out += "@3A@ *@30@=New User   ";
    out += "@34@*@30@=Lost Carrier   ";
    out += legend_shows_local(cfg.showlocal) ? "@3D@" + times(4, 196) + "@30@=Local " : std::string(11, ' ');
    sep(out);
    out += "@3A@      ";
    sep(out);
    out += "@3A@     ";
    sep(out);
    closing(out);

    opening(out);
    out += "@1A@" + times(1, 192) + times(7, 196) + times(1, 193) + times(42, 196) + times(1, 193) +
           times(6, 196) + times(1, 193) + times(5, 196) + times(1, 217);
    closing(out);

    out += times(4, 178) + times(70, 176) + times(1, 178) + "\n";
    out += times(75, 178) + "\n";
}

void page_turn(std::string& out, const CallerTable& table, long n) {
    out += "@08@*@PAUSE@\n \x1B[H\n\n\n\n";
    infobar(out, table, n);
}

}  // namespace

void leftborder(std::string& out) { out += "@01@\xB0\xB1\xB2"; }

void rightborder(std::string& out) { out += "@01@\xB2\xB1\xB0"; }

std::string centred_title(const std::string& title) {
    const long len = static_cast<long>(title.size());
    const long p = std::max(0L, (63 - len) / 2);
    std::string out(static_cast<std::size_t>(p), ' ');
    out += title;
    out.append(static_cast<std::size_t>(p), ' ');
    if (2 * p + len < 63) out += ' ';
    return out;
}

void infobar(std::string& out, const CallerTable& table, long r) {
    opening(out);
    sep(out);
    out += "@30@ On    ";
    sep(out);
    out += "@30@ Name (From)   Starting Date: " + table.row(r).date + "    ";
    if (r >= 10) {
        out += '\n';
        return;
    }
    sep(out);
    out += "@30@ Baud ";
    sep(out);
    out += "@30@ Min ";
    sep(out);
    closing(out);
}

RunState run_state(const Config& cfg, std::int64_t available) {
    return {static_cast<long>(std::min<std::int64_t>(cfg.total, available)), cfg.requested};
}

bool legend_shows_local(std::string_view showlocal) {
    return showlocal.find("YES") != std::string_view::npos || showlocal.find("ONLY") != std::string_view::npos;
}

void writebull(const Config& cfg, const RunState& run, const CallerTable& table, ByteSink& fp,
               const WritingProgress& progress) {
    std::string out;
    header(out, cfg, table);
    const long total = run.total;
    for (long n = 1; n <= total; ++n) {
        if (progress) progress(n);
        caller_row(out, table, n);
        bool flag = n % 10 == 0 && n <= kMaxCallers;
        if (n == total && n > 10 && !flag) {
            while (n % 10 != 0) {  // blank the rest of the page
                ++n;
                filler_row(out);
            }
            flag = true;
        }
        if (!flag && n != total) continue;
        if (n <= 10) {
            first_page_end(out, cfg);
            if (n < total) page_turn(out, table, n);
        } else if (n < total) {
            out += "\n\n\n\n\n";
            page_turn(out, table, n);
        } else if (cfg.pause == "YES") {
            out += "\n\n\n\n\n@08@*@PAUSE@";
        } else {
            out += "@NOPAUSE@\n\n\n\n\n\n";
        }
        fp.write(out);
        out.clear();
    }
    fp.write(out);
}

}  // namespace trelko
