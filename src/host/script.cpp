/*
 * Reads a script's text into commands and plays them against a clock the caller supplies.
 * ParseScript stops at the first malformed line; ScriptPlayer then takes the finished list. The
 * caller passes the present time to Run, moves on to Deadline and calls Run again, and Run appends
 * input events until it meets a command that has to wait. next_, phase_ and until_ keep the place
 * between calls, while idleSince_ and idleStarted_ time the quiet that an idle command waits for.
 */
#include "host/script.h"

#include <cctype>
#include <charconv>

#include "platform/keyboard.h"

namespace quilvan {
namespace {

// Scan codes of the printable keys on a US keyboard, for the last-scan-code port.
unsigned char ScanOfCharacter(char c) {
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    // The code of the first key in each row; the others count up from it. Both 'e' and 'E' are at
    // index 2 of the second row, so they give 16 + 2 = 18.
    static const unsigned char firsts[] = {2, 16, 30, 43};
    static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c || shifted[r][i] == c) return static_cast<unsigned char>(firsts[r] + i);
    if (c == ' ') return scan::kSpace;
    return 0;
}

bool ParseInt(const std::string& s, int& value) {
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // The whole word has to be the number: "12x", an empty word and a value too large for an int
    // are all refused.
    return ec == std::errc() && ptr == end;
}

bool ParseButton(const std::string& s, int& button) {
    if (s == "left") button = 1;
    else if (s == "right") button = 2;
    else return false;
    return true;
}

}  // namespace

// Names match with their exact case, and the cursor and function keys get ascii 0. On failure
// neither output is touched.
bool ParseKeyName(const std::string& name, unsigned char& ascii, unsigned char& scanCode) {
    struct Named {
        const char* name;
        unsigned char ascii, scan;
    };
    static const Named named[] = {
        {"Enter", 13, scan::kEnter},   {"Esc", 27, scan::kEsc},       {"Space", 32, scan::kSpace},
        {"Tab", 9, scan::kTab},        {"Backspace", 8, scan::kBackspace},
        {"Up", 0, scan::kUp},          {"Down", 0, scan::kDown},      {"Left", 0, scan::kLeft},
        {"Right", 0, scan::kRight},    {"F1", 0, scan::kF1},          {"F2", 0, scan::kF2},
        {"F3", 0, scan::kF3},          {"F4", 0, scan::kF4},          {"F5", 0, scan::kF5},
        {"F6", 0, scan::kF6},          {"F7", 0, scan::kF7},          {"F8", 0, scan::kF8},
        {"F9", 0, scan::kF9},          {"F10", 0, scan::kF10},        {"F11", 0, scan::kF11},
        {"F12", 0, scan::kF12},
    };
    for (const Named& n : named)
        if (name == n.name) {
            ascii = n.ascii;
            scanCode = n.scan;
            return true;
        }
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
        ascii = static_cast<unsigned char>(name[0]);
        scanCode = ScanOfCharacter(name[0]);
        return true;
    }
    return false;
}

// Commands are appended to the list, and those from the lines before a bad one stay in it when
// this returns false. Empty text is a valid script without commands.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error) {
    // Lines and words split by hand: string streams would bring the whole
    // locale machinery into the browser's runtime (a fifth of its size).
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its newline; at then ends up past the text and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string_view raw(text.data() + at, end - at);
        at = end + 1;
        ++lineNumber;
        // '#' starts a comment, except as the argument of a key command ("key #").
        std::vector<std::string> w;
        for (std::size_t i = 0; i < raw.size();) {
            // A carriage return counts as a space, so lines that end in CR LF read the same.
            if (std::isspace(static_cast<unsigned char>(raw[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < raw.size() && !std::isspace(static_cast<unsigned char>(raw[j]))) ++j;
            std::string word(raw.substr(i, j - i));
            i = j;
            // Only a word that begins with '#' starts a comment: "shot a#1.png" keeps its whole
            // name, and "key # # hash" is the key '#' followed by a comment.
            if (word[0] == '#' && !(w.size() == 1 && w[0] == "key")) break;
            w.push_back(std::move(word));
        }
        if (w.empty()) continue;
        ScriptCommand c;
        c.line = lineNumber;
        const std::string& verb = w[0];
        if (verb == "wait") {
            c.kind = ScriptCommand::Kind::Wait;
            if (w.size() != 2 || !ParseInt(w[1], c.count) || c.count < 0)
                return fail("wait needs a number of frames");
        } else if (verb == "idle") {
            c.kind = ScriptCommand::Kind::Idle;
            if (w.size() != 1) return fail("idle takes nothing after it");
        } else if (verb == "key") {
            c.kind = ScriptCommand::Kind::Key;
            if (w.size() != 2 || !ParseKeyName(w[1], c.ascii, c.scan))
                return fail("key needs one key: a printable character, Enter, Esc, Space, Tab, "
                            "Backspace, Up, Down, Left, Right or F1 to F12");
        } else if (verb == "mouse") {
            c.kind = ScriptCommand::Kind::Mouse;
            if (w.size() != 3 || !ParseInt(w[1], c.x) || !ParseInt(w[2], c.y) || c.x < 0 || c.y < 0)
                return fail("mouse needs two coordinates X Y");
        } else if (verb == "click" || verb == "press" || verb == "release") {
            c.kind = verb == "click"   ? ScriptCommand::Kind::Click
                     : verb == "press" ? ScriptCommand::Kind::Press
                                       : ScriptCommand::Kind::Release;
            if (w.size() != 2 || !ParseButton(w[1], c.button))
                return fail(verb + " needs a button: left or right");
        } else if (verb == "shot") {
            c.kind = ScriptCommand::Kind::Shot;
            if (w.size() != 2) return fail("shot needs a file name");
            c.path = w[1];
        } else {
            return fail("unknown command '" + verb + "'");
        }
        commands.push_back(std::move(c));
    }
    return true;
}

}  // namespace quilvan

namespace quilvan {

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands, ShotWriter shot)
    : commands_(std::move(commands)), shot_(std::move(shot)) {}

// phase_ is 0 before a command has begun, 1 while a key or button release is owed and 2 during a
// wait. A wait that has not begun has no deadline yet, because Run sets until_, so Run has to come
// first.
std::optional<HostTime> ScriptPlayer::Deadline() const {
    if (phase_ == 1) return until_;
    if (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Kind::Wait && phase_ == 2)
        return until_;
    return std::nullopt;
}

std::optional<HostTime> ScriptPlayer::WakeDeadline() const {
    if (std::optional<HostTime> d = Deadline()) return d;
    // Unlike Deadline, this also covers idle commands and those not yet begun. A time of 0 means
    // at once, and no value means the script has ended.
    if (next_ >= commands_.size() || commands_[next_].kind != ScriptCommand::Kind::Idle) {
        // A command that runs as soon as it is looked at.
        if (next_ < commands_.size()) return HostTime(0);
        return std::nullopt;
    }
    std::optional<HostTime> due;
    if (idleSince_) due = *idleSince_ + kIdleQuiet;
    // The earlier of the two moments wins: enough quiet, or giving up on it.
    if (idleStarted_ && (!due || *idleStarted_ + kIdleGiveUp < *due)) due = *idleStarted_ + kIdleGiveUp;
    // With neither timer started, Run is wanted at once so that it can set idleStarted_.
    return due ? due : std::optional<HostTime>(HostTime(0));
}

void ScriptPlayer::Polled(HostTime now) {
    // Only the first poll since the last event sets the time; if later ones moved it, the quiet
    // would never grow long enough.
    if (!idleSince_) idleSince_ = now;
}

void ScriptPlayer::Emit(std::vector<HostEvent>& out, const HostEvent& e) {
    // Quiet polling only counts once the program has taken what was sent.
    idleSince_.reset();
    out.push_back(e);
}

void ScriptPlayer::Run(HostTime now, std::vector<HostEvent>& out) {
    // Each event is the script's at the moment it was due.
    const auto emit = [&](HostEvent e) {
        e.at = now;
        Emit(out, e);
    };
    while (next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_];
        using K = ScriptCommand::Kind;
        // next_ still points at the command whose first half was sent, so c tells which key or
        // button to release. It moves on only after the release.
        if (phase_ == 1) {
            // The second half of a keystroke or click: the release, one frame later.
            if (now < until_) return;
            HostEvent e;
            if (c.kind == K::Key) {
                e.kind = HostEvent::Kind::KeyUp;
                e.scan = c.scan;
            } else {
                e.kind = HostEvent::Kind::ButtonUp;
                e.button = c.button;
            }
            emit(e);
            phase_ = 0;
            ++next_;
            continue;
        }
        switch (c.kind) {
            case K::Wait:
                // The end is fixed on the first visit only; otherwise each further call would push
                // it back and the wait would not finish.
                if (phase_ == 0) {
                    until_ = now + Frames(c.count);
                    phase_ = 2;
                }
                if (now < until_) return;
                phase_ = 0;
                break;
            case K::Idle:
                if (!idleStarted_) idleStarted_ = now;
                // The quiet may have begun before this command did, in which case it can pass on
                // its first visit. A program that does not stay quiet holds the script only until
                // kIdleGiveUp has passed.
                if (!(idleSince_ && now - *idleSince_ >= kIdleQuiet) && now - *idleStarted_ < kIdleGiveUp)
                    return;
                // Cleared so that the next idle command gets its full time before giving up.
                // idleSince_ stays, as the program is still quiet.
                idleStarted_.reset();
                break;
            case K::Key: {
                HostEvent e;
                e.kind = HostEvent::Kind::KeyDown;
                e.ascii = c.ascii;
                e.scan = c.scan;
                emit(e);
                phase_ = 1;
                until_ = now + Frames(1);
                // Goes round the loop without advancing next_, which leaves this command in place
                // for its release.
                continue;
            }
            case K::Click: {
                HostEvent e;
                e.kind = HostEvent::Kind::ButtonDown;
                e.button = c.button;
                emit(e);
                phase_ = 1;
                until_ = now + Frames(1);
                continue;
            }
            case K::Mouse: {
                HostEvent e;
                e.kind = HostEvent::Kind::PointerMove;
                e.x = c.x;
                e.y = c.y;
                emit(e);
                break;
            }
            case K::Press:
            case K::Release: {
                HostEvent e;
                e.kind = c.kind == K::Press ? HostEvent::Kind::ButtonDown : HostEvent::Kind::ButtonUp;
                e.button = c.button;
                emit(e);
                break;
            }
            // The writer may throw, as the headless host's does to end the run; next_ then still
            // points at this command.
            case K::Shot: shot_(c.path); break;
        }
        // Commands that need no wait follow each other within one call, so a mouse, a press and a
        // release in a row all carry the same time.
        ++next_;
    }
}

}  // namespace quilvan
