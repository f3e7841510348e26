/* Benchmark of the graphics layer at 1920x1080.
 *
 * 1. CPU per second of run of the boot-screen scene (notice and running
 *    spinner) on the SDL window driver with the program's software-render
 *    driver, against a floor program that only uploads and presents an
 *    unchanged full frame every 33 ms through the same kind of renderer.
 *    Each runs in its own child process for the same time; the ratio of
 *    their CPU times is printed (goal: at most 1.5).
 * 2. The time of one full-screen redraw: rendering only (in-memory display),
 *    and rendering with upload and present (SDL).
 *
 * Usage: lvgl_bench [seconds per run, default 10]
 */
#include "lvgl.h"
#include "src/drivers/sdl/lv_sdl_backend.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

#define WIDTH 1920
#define HEIGHT 1080
#define FRAME_MS 33
#define GOAL_RATIO 1.5 /* scene CPU to floor CPU, at most */

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* ---- floor: upload and present an unchanged frame every 33 ms ---- */

static int run_floor(double seconds)
{
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window * win = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT,
                                        SDL_WINDOW_FULLSCREEN);
    if(win == NULL) return 1;
    SDL_Renderer * r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if(r == NULL) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if(r == NULL) return 1;
    SDL_Texture * tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, WIDTH, HEIGHT);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    uint16_t * frame = malloc((size_t)WIDTH * HEIGHT * 2);
    for(size_t i = 0; i < (size_t)WIDTH * HEIGHT; i++) frame[i] = 0xFFDF;

    double start = now_s();
    double next = start;
    while(now_s() < start + seconds) {
        SDL_Event ev;
        while(SDL_PollEvent(&ev)) {
        }
        SDL_UpdateTexture(tex, NULL, frame, WIDTH * 2);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, NULL, NULL);
        SDL_RenderPresent(r);
        next += FRAME_MS / 1000.0;
        double wait = next - now_s();
        if(wait > 0) usleep((useconds_t)(wait * 1e6));
    }
    free(frame);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}

/* ---- the boot-screen scene ---- */

static void build_scene(void)
{
    lv_display_t * disp = lv_display_get_default();
    lv_theme_t * th = lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_BLUE), lv_palette_main(LV_PALETTE_RED),
                                            false, &lv_font_montserrat_14);
    lv_display_set_theme(disp, th);
    lv_obj_t * scr = lv_obj_create(NULL);
    lv_obj_set_pos(scr, 0, 0);
    lv_obj_set_size(scr, WIDTH, HEIGHT);
    lv_obj_t * label = lv_label_create(scr);
    lv_obj_set_pos(label, 618, 459);
    lv_obj_set_size(label, 525, 81);
    lv_obj_set_style_text_font(label, &lv_font_montserrat_32, LV_PART_MAIN | LV_STATE_DEFAULT);
    lv_obj_set_style_text_align(label, LV_TEXT_ALIGN_CENTER, LV_PART_MAIN | LV_STATE_DEFAULT);
    lv_label_set_text(label, "System initialization in progress, do not power off!");
    lv_obj_t * spinner = lv_spinner_create(scr);
    lv_obj_set_pos(spinner, 809, 564);
    lv_obj_set_size(spinner, 200, 200);
    lv_screen_load_anim(scr, LV_SCREEN_LOAD_ANIM_FADE_IN, 200, 0, false);
}

static int run_scene(double seconds)
{
    lv_init();
    lv_display_t * disp = lv_sdl_window_create(WIDTH, HEIGHT);
    if(disp == NULL) return 1;
    build_scene();
    double end = now_s() + seconds;
    while(now_s() < end) {
        uint32_t idle = lv_timer_handler();
        usleep(idle * 1000);
    }
    return 0;
}

/* ---- full-screen redraw time ---- */

static void ignore_flush(lv_display_t * disp, const lv_area_t * area, uint8_t * px_map)
{
    (void)area;
    (void)px_map;
    lv_display_flush_ready(disp);
}

static double time_full_redraws(lv_display_t * disp, int rounds)
{
    lv_refr_now(disp);
    double start = now_s();
    for(int i = 0; i < rounds; i++) {
        lv_obj_invalidate(lv_screen_active());
        lv_refr_now(disp);
    }
    return (now_s() - start) * 1000.0 / rounds;
}

static void settle(void)
{
    /* Let the 200 ms fade finish. */
    double end = now_s() + 0.4;
    while(now_s() < end) {
        lv_timer_handler();
        usleep(5000);
    }
}

static int run_redraw_timing(void)
{
    static uint16_t buf[WIDTH * HEIGHT];
    lv_init();
    lv_tick_set_cb(SDL_GetTicks);
    lv_display_t * mem = lv_display_create(WIDTH, HEIGHT);
    lv_display_set_buffers(mem, buf, NULL, sizeof(buf), LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_display_set_flush_cb(mem, ignore_flush);
    build_scene();
    settle();
    printf("full-screen redraw, rendering only:       %.2f ms\n", time_full_redraws(mem, 20));
    fflush(stdout);
    lv_deinit();

    lv_init();
    lv_display_t * sdl = lv_sdl_window_create(WIDTH, HEIGHT);
    if(sdl == NULL) return 1;
    build_scene();
    settle();
    printf("full-screen redraw, with upload/present:  %.2f ms\n", time_full_redraws(sdl, 20));
    fflush(stdout);
    return 0;
}

/* ---- driver ---- */

/* Run fn in a child; returns its CPU seconds (user + system). */
static double child_cpu(int (*fn)(double), double seconds)
{
    fflush(stdout);
    pid_t pid = fork();
    if(pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        if(null_fd >= 0) dup2(null_fd, STDERR_FILENO); /* SDL's verbose log */
        _exit(fn(seconds));
    }
    int status;
    struct rusage ru;
    if(wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
           (double)ru.ru_stime.tv_usec / 1e6;
}

int main(int argc, char ** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    if(seconds <= 0) seconds = 10.0;
    const char * driver = getenv("SDL_VIDEODRIVER");
    printf("%dx%d, %.0f s per run, SDL video driver %s\n", WIDTH, HEIGHT, seconds, driver ? driver : "(default)");

    double floor_cpu = child_cpu(run_floor, seconds);
    double scene_cpu = child_cpu(run_scene, seconds);
    if(floor_cpu <= 0 || scene_cpu < 0) {
        fprintf(stderr, "a run failed (floor %.3f s, scene %.3f s)\n", floor_cpu, scene_cpu);
        return 1;
    }

    /* The redraw times come first, so that the goal's verdict is the last line. */
    fflush(stdout);
    pid_t pid = fork();
    if(pid == 0) _exit(run_redraw_timing());
    int status;
    waitpid(pid, &status, 0);

    printf("floor (upload + present every 33 ms): %6.1f ms CPU per s\n", floor_cpu * 1000.0 / seconds);
    printf("boot screen with spinner:             %6.1f ms CPU per s\n", scene_cpu * 1000.0 / seconds);
    printf("ratio: %.2f\n", scene_cpu / floor_cpu);
    printf("goal: ratio <= 1.50: %s\n", scene_cpu / floor_cpu <= GOAL_RATIO ? "met" : "not met");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
