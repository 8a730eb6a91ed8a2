#pragma once
// The pictures of the demo disk, each drawn for the screen that shows it.
// The 640x480 ones become PCX items, the 320x200 ones screen images with a
// palette item of their own, except the Play Menu backdrop, which is drawn in
// the colours of the program's ramp palette.

#include <string>
#include <vector>

#include "demo/art.h"

namespace quilvan::demo {

// What the credits pictures list: one line per tune.
struct CreditLine {
    std::string title;
    std::string composer;
};

Canvas IntroTilesPicture();                                       // item 1
Canvas SparePicture();                                            // item 2
Canvas SoundCardPicture();                                        // item 3, palette item 4
Canvas PlayMenuBackdrop();                                        // item 5
Canvas MainBackdropPicture();                                     // item 6
Canvas TitlePictureHigh();                                        // item 8
Canvas CreditsPictureHigh(const std::vector<CreditLine>& tunes);  // item 9
Canvas FarewellPictureHigh();                                     // item 10
Canvas FarewellPictureLow();                                      // item 11, palette item 12
Canvas TitlePictureLow();                                         // item 13, palette item 14
Canvas CreditsPictureLow(const std::vector<CreditLine>& tunes);   // item 15, palette item 16
Canvas ExtraPictureLow();                                         // item 17, palette item 18

}  // namespace quilvan::demo
