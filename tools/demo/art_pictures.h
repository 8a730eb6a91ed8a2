#pragma once
// The pictures of the demo disk, each drawn for the screen that shows it.
// The 640x480 ones become PCX items, the 320x200 ones screen images with a
// palette item of their own, except the Play Menu backdrop, which is drawn in
// the colours of the program's ramp palette.

#include <string>
#include <vector>

#include "demo/art.h"

namespace quilvan::demo {

// What the credits pictures list: one line per tune under THE MUSIC, and
// the other credits (pictures, instruments, ...) under THE REST, left out
// when there are none.
struct CreditLine {
    std::string title;
    std::string composer;
};
struct Credits {
    std::vector<CreditLine> music;
    std::vector<CreditLine> rest;
};

// The characters of a credits line on each screen (8 pixels each).
constexpr std::size_t kCreditWidthHigh = 52, kCreditWidthLow = 38;

// A credits line as drawn: the title, dots, and the right part, in width
// characters; a right part that does not fit is left out, a title that does
// not fit on its own is cut.
std::string CreditText(const CreditLine& line, std::size_t width);

Canvas IntroTilesPicture();                                       // item 1
Canvas SparePicture();                                            // item 2
Canvas SoundCardPicture();                                        // item 3, palette item 4
Canvas PlayMenuBackdrop();                                        // item 5
Canvas MainBackdropPicture();                                     // item 6
Canvas TitlePictureHigh();                                        // item 8
Canvas CreditsPictureHigh(const Credits& credits);                // item 9
Canvas FarewellPictureHigh();                                     // item 10
Canvas FarewellPictureLow();                                      // item 11, palette item 12
Canvas TitlePictureLow();                                         // item 13, palette item 14
Canvas CreditsPictureLow(const Credits& credits);                 // item 15, palette item 16
Canvas ExtraPictureLow();                                         // item 17, palette item 18

}  // namespace quilvan::demo
