/* Checks a picture of the boot screen, as presented in the window: white
 * background, the notice's dark text inside its 525 x 81 box and the
 * spinner's arc inside its 200 x 200 box, both at their absolute positions;
 * parts beyond the picture's edges are clipped. */
#ifndef BOOT_SCREEN_CHECK_H
#define BOOT_SCREEN_CHECK_H

#include <stdint.h>

typedef struct {
    int w;
    int h;
    uint8_t *rgb; /* red, green, blue per pixel, rows of w * 3 bytes */
} rgb_frame_t;

typedef struct {
    int label_dark;      /* pixels of dark text in the notice's box */
    int label_min;       /* darkest channel value in the notice's box */
    int spinner_blue;    /* pixels of the blue indicator arc in the spinner's box */
    int spinner_marked;  /* non-white pixels in the spinner's box */
    int spinner_at_edge; /* non-white spinner pixels in the picture's last 8 rows */
    int stray;           /* non-white pixels outside both boxes and the pointer */
} boot_screen_stats_t;

/* The mouse pointer sits in the top-left corner, outside the screen's
 * objects; its 14 x 20 pixels are left out of the stray count. */
boot_screen_stats_t boot_screen_measure(const rgb_frame_t *frame);

/* Checks the finished (faded-in) screen; name labels the failures. */
void boot_screen_check_final(const char *name, const rgb_frame_t *frame);

/* Writes the picture as a binary PPM file; 0 or -1. */
int rgb_frame_write_ppm(const rgb_frame_t *frame, const char *path);

#endif /* BOOT_SCREEN_CHECK_H */
