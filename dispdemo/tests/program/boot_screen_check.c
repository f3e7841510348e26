/* Checks a picture of the boot screen. */
#include "boot_screen_check.h"

#include <stdbool.h>
#include <stdio.h>

#include "check.h"

typedef struct {
    int x1, y1, x2, y2; /* inclusive */
} box_t;

/* Inclusive bounds: the label box spans x 618 to 1142 and y 459 to 539; the spinner box spans x
   809 to 1008 and y 564 to 763. */
static const box_t label_box = { 618, 459, 618 + 525 - 1, 459 + 81 - 1 };
static const box_t spinner_box = { 809, 564, 809 + 200 - 1, 564 + 200 - 1 };
/* The 14 x 20 pointer area in the top-left corner. */
static const box_t pointer_box = { 0, 0, 13, 19 };

#define WHITE_MIN 240 /* the theme's screen colour #FAFAFA reads back as (248, 252, 248) */
#define DARK_MAX 100  /* every channel at most this is dark text */

static bool in_box(const box_t *b, int x, int y)
{
    return x >= b->x1 && x <= b->x2 && y >= b->y1 && y <= b->y2;
}

static int min3(int a, int b, int c)
{
    int m = a < b ? a : b;
    return m < c ? m : c;
}

boot_screen_stats_t boot_screen_measure(const rgb_frame_t *frame)
{
    /* label_min starts at 255 so the first label pixel lowers it; every count starts at 0. */
    boot_screen_stats_t s = { .label_min = 255 };

    for (int y = 0; y < frame->h; y++) {
        for (int x = 0; x < frame->w; x++) {
            /* The byte offset is (row times width plus column) times 3. */
            const uint8_t *p = frame->rgb + ((size_t)y * (size_t)frame->w + (size_t)x) * 3;
            int r = p[0], g = p[1], b = p[2];
            bool white = min3(r, g, b) >= WHITE_MIN;

            /* Checked in order, so each pixel counts toward one box at most. */
            if (in_box(&label_box, x, y)) {
                int m = min3(r, g, b);
                s.label_min = m < s.label_min ? m : s.label_min;
                s.label_dark += r <= DARK_MAX && g <= DARK_MAX && b <= DARK_MAX;
            } else if (in_box(&spinner_box, x, y)) {
                /* Blue means b above 150 and more than 60 over r; for example (30, 100, 200)
                   counts. */
                s.spinner_blue += b > r + 60 && b > 150;
                s.spinner_marked += !white;
                s.spinner_at_edge += !white && y >= frame->h - 8;
            } else if (!in_box(&pointer_box, x, y)) {
                s.stray += !white;
            }
        }
    }
    return s;
}

void boot_screen_check_final(const char *name, const rgb_frame_t *frame)
{
    boot_screen_stats_t s = boot_screen_measure(frame);

    CHECK(s.stray == 0, "%s: %d non-white pixels outside the objects", name, s.stray);
    CHECK(s.label_dark > 1000, "%s: %d dark text pixels in the notice's box", name, s.label_dark);
    CHECK(s.label_min < 80, "%s: darkest text channel %d", name, s.label_min);
    CHECK(s.spinner_blue > 200, "%s: %d indicator pixels in the spinner's box", name,
          s.spinner_blue);
    CHECK(s.spinner_marked > 2000, "%s: %d spinner pixels", name, s.spinner_marked);
    /* Only when the spinner box passes the picture's bottom, that is a height of 763 rows or
       fewer. */
    if (spinner_box.y2 >= frame->h) {
        CHECK(s.spinner_at_edge > 0, "%s: the spinner should run into the lower edge", name);
    }
}

int rgb_frame_write_ppm(const rgb_frame_t *frame, const char *path)
{
    FILE *f = fopen(path, "wb");
    size_t size = (size_t)frame->w * (size_t)frame->h * 3;

    if (f == NULL) {
        return -1;
    }
    fprintf(f, "P6\n%d %d\n255\n", frame->w, frame->h);
    size_t written = fwrite(frame->rgb, 1, size, f);
    /* 0 only when every byte was written and fclose, which also flushes, succeeds. */
    return fclose(f) == 0 && written == size ? 0 : -1;
}
