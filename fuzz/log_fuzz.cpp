// Arbitrary bytes as the activity log, through the whole generation run: the
// scanner, the body readers, the caller table and the bulletin writer. The
// first byte picks one of 48 configurations (local logins YES, NO or ONLY;
// 1, 10, 11 or 90 callers; exclusions or none; pause or not).
//
// Each input is run twice: by the generation run itself, and by the same
// steps over a 256-byte read buffer, so that every record crosses a refill
// (in this build a view of the buffer used after it moved stops the run);
// the small-buffer steps run once more over the log with a run of Ctrl-Z
// bytes behind it, which ends the log and so changes nothing. Every header
// line the small-buffer reading sees is passed over exactly when the
// reject rules give a reason for it, the reason its observer is told. The
// bulletins must be the same bytes, and the bulletin must hold what the
// writer makes: CR LF line ends only, no NUL, no control byte or "@" but the
// writer's own codes (what the log brings is blanked), no line wider than the box,
// and as many lines as the page layout for its count of callers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "fuzz/fuzzing.hpp"
#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

using namespace trelko;
using namespace trelko::fuzzing;

namespace {

constexpr const char* kShowlocal[] = {"YES", "NO", "ONLY"};
constexpr long kTotals[] = {1, 10, 11, 90};
constexpr int kConfigs = 48;

std::string config_name(int n) { return "C" + std::to_string(n) + ".CFG"; }

void write_configs() {
    for (int n = 0; n < kConfigs; ++n) {
        Config cfg;
        cfg.title_bar = "The Fuzzed Lantern BBS - Last Callers";
        cfg.actpath = "ACTIVITY.LOG";
        cfg.outpath = "RUN.BBS";
        cfg.showlocal = kShowlocal[n % 3];
        cfg.total = kTotals[(n / 3) % 4];
        if ((n / 12) % 2 == 1) {
            cfg.excname[0] = "SYSOP CONSOLE";
            cfg.excname[3] = "Ann Marlow";
            cfg.excsec[0] = "255";
            cfg.excsec[1] = "5";
        }
        cfg.pause = (n / 24) % 2 == 1 ? "NO" : "YES";
        if (write_config(cfg, config_name(n)) != FileError::none) finding("cannot write a configuration");
    }
}

// The bulletin's line count depends only on the callers it lists and on the
// pause setting; a table of plain rows gives it.
std::size_t layout_lines(const Config& cfg, long listed) {
    static std::map<std::pair<long, std::string>, std::size_t> known;
    const auto key = std::make_pair(listed, cfg.pause);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    CallerTable table(listed);
    for (long r = 0; r < listed; ++r) {
        table.shift();
        table.place1(Record{.on = "01:02",
                            .name = "x",
                            .from = "y",
                            .speed = " 2400",
                            .speed_form = SpeedForm::given,
                            .time_online = "12",
                            .date = "01/02/93"});
    }
    std::string text;
    StringSink out(text);
    writebull(cfg, run_state(cfg, listed), table, out);
    return known[key] = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The width of a line as the caller sees it, without the colour codes and
// the page codes.
std::size_t visible_width(std::string_view line) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size();) {
        auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        if (line[i] == '@' && i + 3 < line.size() && hex(line[i + 1]) && hex(line[i + 2]) && line[i + 3] == '@') {
            i += 4;
            continue;
        }
        for (std::string_view code : {"@CLS@", "@NOPAUSE@", "@PAUSE@", "\x1B[H"})
            if (line.substr(i).starts_with(code)) {
                i += code.size();
                goto next;
            }
        ++width;
        ++i;
    next:;
    }
    return width;
}

void check_bulletin(const std::string& text, std::size_t lines) {
    if (text.find('\0') != std::string::npos) finding("a NUL byte in the bulletin");
    // Every control byte and "@" is one of the writer's own codes: what the
    // log brings is blanked.
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::string_view rest = std::string_view(text).substr(i);
        if (c == '@') {
            if (rest.size() >= 4 && hex(rest[1]) && hex(rest[2]) && rest[3] == '@') {
                i += 3;
                continue;
            }
            bool macro = false;
            for (std::string_view code : {"@CLS@", "@NOPAUSE@", "@PAUSE@"})
                if (rest.starts_with(code)) {
                    i += code.size() - 1;
                    macro = true;
                    break;
                }
            if (!macro) finding("an @ in the bulletin that is no code of the writer's");
        } else if (c == 0x1B) {
            if (!rest.starts_with("\x1B[H")) finding("an Esc in the bulletin that is no cursor-home");
            i += 2;
        } else if ((c < 32 && c != '\r' && c != '\n') || c == 127) {
            finding("a control byte in the bulletin");
        }
    }
    std::size_t count = 0, start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') finding("a line end without its CR");
        if (visible_width(std::string_view(text).substr(start, at - 1 - start)) > 75)
            finding("a bulletin line wider than the box");
        start = at + 1;
        ++count;
    }
    if (count != lines) finding("the bulletin's line count is not the page layout's");
}

// Every header line as the reader judged it: passed over exactly where the
// rules give a reason, and that reason.
struct RuleCheck : ReadObserver {
    explicit RuleCheck(const Config& cfg) : rules(cfg) {}
    void header(const HeaderSeen& h) override {
        const std::optional<Rejection> why = rules.rejection(h.text);
        if (rules.rejected(h.text) != why.has_value()) finding("rejected() and rejection() disagree on a header line");
        if ((h.rejected != nullptr) != why.has_value() || (why && !(*why == *h.rejected)))
            finding("the reader told another reason than the rules give");
    }
    const RejectRules rules;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_scratch_directory("log");
    write_configs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int which = data[0] % kConfigs;
    put_file("ACTIVITY.LOG", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::remove("RUN.BBS");

    // The generation run as the program makes it.
    Console con;
    Config cfg;
    std::int64_t available = 0;
    long listed = 0;
    bool stopped = false;
    try {
        const RunResult run = generate(con, cfg, config_name(which));
        available = run.available;
        listed = run.listed;
    } catch (const FatalStop&) {
        stopped = true;
    }

    // The same steps over a small read buffer.
    Config small;
    if (read_config(small, config_name(which)) != FileError::none) finding("cannot read a configuration");
    auto read_small = [&](CallerTable& rows) {
        std::int64_t n = 0;
        TextReader fp(256);
        fp.set_ctrl_z(CtrlZ::ends_trailing);
        if (!fp.open(small.actpath)) finding("cannot open the log");
        LogReader log(small, fp);
        RuleCheck check(small);
        log.set_observer(&check);
        while (log.next(rows.incoming())) {
            ++n;
            rows.push();
        }
        return n;
    };
    CallerTable table(small.total);
    const std::int64_t small_available = read_small(table);
    // With Ctrl-Z bytes at the end: the same.
    const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
    put_file("ACTIVITY.LOG", std::string(log) + std::string(1 + data[0] % 300, '\x1A'));
    CallerTable ended(small.total);
    if (read_small(ended) != available) finding("Ctrl-Z bytes at the end of the log changed the count");
    if (small_available != available) finding("the record count depends on the read buffer");
    if (stopped != (available == 0)) finding("a fatal stop other than for no data");
    if (stopped) {
        if (!get_file("RUN.BBS").empty()) finding("a bulletin written without data");
        return 0;
    }
    if (listed != std::min<long>(small.total, static_cast<long>(available)))
        finding("the count of callers listed is not the smaller of the two");
    if (cfg.total != small.total) finding("the run wrote its count into the configuration");
    for (const auto& [name, rows] :
         {std::pair<const char*, CallerTable*>{"SMALL.BBS", &table}, {"ENDED.BBS", &ended}}) {
        TextWriter written;
        if (!written.open(name, "w")) finding("cannot write the second bulletin");
        writebull(small, run_state(small, available), *rows, written);
        if (written.close() != FileError::none) finding("cannot write the second bulletin");
    }

    const std::string bulletin = get_file("RUN.BBS");
    if (bulletin != get_file("SMALL.BBS")) finding("the bulletin depends on the read buffer");
    if (bulletin != get_file("ENDED.BBS")) finding("Ctrl-Z bytes at the end of the log changed the bulletin");
    check_bulletin(bulletin, layout_lines(cfg, listed));
    return 0;
}
