#pragma once
// The mouse driver's state: where the pointer is, which buttons are down, the
// range it is confined to and whether its cursor is shown. The cursor is never
// drawn into the frame buffer; the host draws it over the presented frame.

namespace quilvan {

struct Mouse {
    bool installed = false;  // MouseEnter has run (and MouseExit has not)
    bool visible = false;    // not counted: one show undoes any number of hides
    int x = 0, y = 0;
    int buttons = 0;  // bit 0 left, bit 1 right
    // Presses not yet seen by a status poll: a click that comes and goes
    // between two polls still counts once.
    int unseenPresses = 0;
    int minX = 0, minY = 0, maxX = 639, maxY = 479;

    void Confine(int x1, int y1, int x2, int y2) {
        minX = x1, minY = y1, maxX = x2, maxY = y2;
        x = (x1 + x2) / 2;
        y = (y1 + y2) / 2;
    }
    void MoveTo(int newX, int newY) {
        x = newX < minX ? minX : newX > maxX ? maxX : newX;
        y = newY < minY ? minY : newY > maxY ? maxY : newY;
    }
};

}  // namespace quilvan
