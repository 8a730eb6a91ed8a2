/* libxmp alone mixing a module, the floor that the sound kit and the tours
 * are measured against: SECONDS of MODULE at 44,100 Hz 16-bit stereo (the
 * Sound Blaster 16's format) in blocks of 512 frames, with the player set up
 * as the kit sets it up. Nothing is written: the tours write no sound either.
 * It prints the module's channel count.
 *
 *   floor_xmp MODULE SECONDS      (exit 0, or 2 with a line on stderr) */
#include <stdio.h>
#include <stdlib.h>
#include <xmp.h>

enum { kRate = 44100, kBlockFrames = 512 };

/* Its own function, so that an instruction count can take the mixing alone
 * (callgrind --toggle-collect=MixSeconds). */
__attribute__((noinline)) void MixSeconds(xmp_context ctx, double seconds) {
    static short block[kBlockFrames * 2];
    for (long done = 0; done < (long)(seconds * kRate); done += kBlockFrames)
        xmp_play_buffer(ctx, block, (int)sizeof block, 0);
}

int main(int argc, char** argv) {
    const double seconds = argc == 3 ? atof(argv[2]) : -1;
    if (seconds < 0) {
        fprintf(stderr, "usage: floor_xmp MODULE SECONDS\n");
        return 2;
    }
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, argv[1]) != 0 || xmp_start_player(ctx, kRate, 0) != 0) {
        fprintf(stderr, "%s: libxmp does not play it\n", argv[1]);
        return 2;
    }
    struct xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    printf("%d\n", info.mod->chn);
    xmp_set_player(ctx, XMP_PLAYER_AMP, 1);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
    MixSeconds(ctx, seconds);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return 0;
}
