// Menu boxes of the 640x480 interface: a framed box with a title bar and one
// line per label, and the wait for a click or a key over it.
#include "hires/hires.h"

namespace quilvan {
namespace {

constexpr int kBoxTop = 240;
constexpr int kTitleTop = 242;
constexpr int kFirstRowBase = 243;  // label i has its text top at this + i x RowHeight

int Len(const std::string& s) {
    return static_cast<int>(s.size());
}

// Left edge of a label: the menu's x, or centred on the screen on its own.
int LabelLeft(const State& s, const std::string& label, int x) {
    return x == 0 ? 320 - Len(label) * s.CharWidth / 2 : x;
}

// The columns a label answers to, from the text given (as stored for the
// highlight, without its blanks for a click).
bool InColumns(const State& s, const std::string& text, int x, int mouseX) {
    if (x == 0) {
        const int lx = 320 - Len(text) * s.CharWidth / 2;
        return mouseX >= lx - 2 && mouseX <= 639 - lx;
    }
    return mouseX >= x - 2 && mouseX <= x - 2 + Len(text) * s.CharWidth;
}

bool InRow(const State& s, int i, int mouseY) {
    const int top = kFirstRowBase + i * s.RowHeight;
    return mouseY >= top && mouseY <= top + s.RowHeight - 1;
}

}  // namespace

void DrawMenuBox(Program& p, const std::string& title, std::int16_t count, std::int16_t bottom,
                 const std::string* labels, std::int16_t x) {
    const State& s = p.state;
    GraphicsKit& g = p.machine.gfx;
    int tx, left, right;
    if (x == 0) {
        tx = 320 - Len(title) * s.CharWidth / 2;
        left = tx - 2;
        right = 641 - tx;
    } else {
        tx = x;
        left = x - 2;
        right = x + Len(title) * s.CharWidth + 1;
    }
    g.FillBox(kDrawCopy, s.BoxColour, left, kBoxTop, right, bottom);
    g.DrawBox(kDrawCopy, s.TextColour, left, kBoxTop, right, bottom);
    g.DrawText(kDrawCopy, s.TitleTextColour, s.TitleBackColour, title, tx, kTitleTop);
    for (int i = 1; i <= count; ++i)
        g.DrawText(kDrawCopy, s.TextColour, s.BoxColour, labels[i], LabelLeft(s, labels[i], x),
                   kFirstRowBase + i * s.RowHeight);
}

std::int16_t ChooseMenuItem(Program& p, int& mouseX, int& mouseY, std::string& key,
                            std::int16_t count, const std::string* labels, std::int16_t x) {
    const State& s = p.state;
    Machine& m = p.machine;
    GraphicsKit& g = m.gfx;
    key.clear();
    int buttons = 0;
    // The click that opened this menu must not choose in it too.
    do g.MouseStatus(mouseX, mouseY, buttons);
    while (buttons & 3);
    while (!m.ReadKey().empty()) {
    }
    g.MouseShow();
    int lastY = 0;
    bool left = false, right = false;
    // Every pass polls the mouse and the keyboard, and both give the host the
    // time when they find nothing new, so the wait costs nothing while idle.
    while (!left && !right && key.empty()) {
        g.MouseStatus(mouseX, mouseY, buttons);
        left = (buttons & 1) != 0;
        right = (buttons & 2) != 0;
        key = m.ReadKey();
        // Only vertical movement redraws: sliding sideways into a label does not
        // light it until the pointer also moves up or down, as on the original.
        if (mouseY != lastY) {
            g.MouseHide();
            for (int i = 1; i <= count; ++i) {
                const bool hover = InRow(s, i, mouseY) && InColumns(s, labels[i], x, mouseX);
                g.DrawText(kDrawCopy, hover ? s.HighlightColour : s.TextColour, s.BoxColour,
                           labels[i], LabelLeft(s, labels[i], x), kFirstRowBase + i * s.RowHeight);
            }
            g.MouseShow();
            lastY = mouseY;
        }
    }
    if (right) return -255;
    g.MouseHide();
    for (int i = 1; i <= count; ++i) {
        const std::string t = Trim(labels[i]);
        if (t.empty()) continue;
        if (InRow(s, i, mouseY) && InColumns(s, t, x, mouseX)) return static_cast<std::int16_t>(i);
    }
    return 0;
}

}  // namespace quilvan
