/* The floor for showing the musicdisk's picture in a window at all: a bare
 * SDL2 program that, every frame, converts a 640x480 8-bit surface to 32 bits,
 * scales it into the window's surface, sends it to the desktop and sleeps to
 * an absolute 60 or 70 Hz deadline. scripts/measure-window.sh runs it beside
 * quilvan and gives quilvan's figures as ratios to it.
 *
 *   floor_window [--rate HZ] [--scale N] [--fullscreen]
 *
 * SIGUSR1 starts the count afresh; SIGTERM ends it with the figures on stderr:
 * "frames presented: N in S s" and "first content (wall clock, ns): T". */
#include <SDL.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stop = 0, restart = 0;
static void on_term(int n) { (void)n; stop = 1; }
static void on_usr1(int n) { (void)n; restart = 1; }

static long long now_ns(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
    int rate = 70, scale = 2, fullscreen = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--rate") && i + 1 < argc) rate = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--scale") && i + 1 < argc) scale = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--fullscreen")) fullscreen = 1;
    }
    if (rate <= 0 || scale <= 0) return 2;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    /* The window's own pixels, not a renderer's texture standing in for them. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 2;
    }
    signal(SIGTERM, on_term);
    signal(SIGINT, on_term);
    signal(SIGUSR1, on_usr1);
    SDL_Window* window = SDL_CreateWindow(
        "floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
        SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    SDL_Surface* indexed = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!window || !indexed || !rgb) {
        fprintf(stderr, "floor_window: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].r = (Uint8)i;
        colours[i].g = (Uint8)(255 - i);
        colours[i].b = (Uint8)(i * 3);
        colours[i].a = 255;
    }
    SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ((Uint8*)indexed->pixels)[y * indexed->pitch + x] = (Uint8)(x ^ y);
    long long start = now_ns(CLOCK_MONOTONIC), first_content = 0, frames = 0;
    for (long long frame = 1; !stop; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) stop = 1;
        if (restart) {
            restart = 0;
            frames = 0;
            start = now_ns(CLOCK_MONOTONIC);
            frame = 1;
        }
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (target) {
            SDL_BlitSurface(indexed, NULL, rgb, NULL);
            SDL_Rect all = {0, 0, target->w, target->h};
            SDL_BlitScaled(rgb, NULL, target, &all);
            SDL_UpdateWindowSurface(window);
            ++frames;
            if (!first_content) first_content = now_ns(CLOCK_REALTIME);
        }
        const long long due = start + frame * 1000000000LL / rate;
        struct timespec ts = {(time_t)(due / 1000000000LL), (long)(due % 1000000000LL)};
        while (!stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) != 0) {
        }
    }
    fprintf(stderr, "frames presented: %lld in %.1f s\nfirst content (wall clock, ns): %lld\n", frames,
            (now_ns(CLOCK_MONOTONIC) - start) / 1e9, first_content);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
