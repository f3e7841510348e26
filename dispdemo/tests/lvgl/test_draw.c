/* Pixel tests of the software renderer on an in-memory RGB565 display:
 * fills, rounded corners, opacity, text, wrapping, arcs, images, the
 * whole-screen fade and redrawing of invalidated areas only. */
#include "check.h"
#include "mem_display.h"

#include <stdlib.h>
#include <string.h>

/* Size of the display that the drawing tests open. */
#define W 200
#define H 120

/* Finds anti-aliased pixels. In each channel where a and b differ, the pixel must lie strictly
   inside their range, and at least one channel must differ. For red 0xF800 and blue 0x001F the
   green channels are equal and skipped, so a pixel with red 15 and blue 16 counts, while pure red
   or pure blue does not. */
static bool between(uint16_t p, uint16_t a, uint16_t b)
{
    /* Strictly between two colours in every channel that differs. */
    int pa[3] = {ch_r(a), ch_g(a), ch_b(a)}, pb[3] = {ch_r(b), ch_g(b), ch_b(b)};
    int pp[3] = {ch_r(p), ch_g(p), ch_b(p)};
    bool any = false;
    for(int i = 0; i < 3; i++) {
        int lo = pa[i] < pb[i] ? pa[i] : pb[i], hi = pa[i] < pb[i] ? pb[i] : pa[i];
        if(lo == hi) continue;
        if(pp[i] <= lo || pp[i] >= hi) return false;
        any = true;
    }
    return any;
}

/* Half of each channel's full scale, 16 of 31 and 32 of 63, with one step of rounding either way. */
static bool near_half_grey(uint16_t p)
{
    return abs(ch_r(p) - 16) <= 1 && abs(ch_g(p) - 32) <= 1 && abs(ch_b(p) - 16) <= 1;
}

/* Zero padding and radius make the background fill exactly the given rectangle, so the pixel
   checks can use its edges as given. */
static lv_obj_t * plain_box(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color)
{
    lv_obj_t * o = lv_obj_create(lv_screen_active());
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_pad_all(o, 0, 0);
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_bg_color(o, lv_color_hex(color), 0);
    return o;
}

/* Opacity is set to cover, so the screen colour replaces whatever the buffer held. */
static void set_screen_color(uint32_t color)
{
    lv_obj_set_style_bg_color(lv_screen_active(), lv_color_hex(color), 0);
    lv_obj_set_style_bg_opa(lv_screen_active(), LV_OPA_COVER, 0);
}

/* Layout: a blue screen and a red 40x40 box at (10, 10) with radius 10. A half-opaque white veil
   sits at (100, 10) over the blue. A black box sits at (150, 60), and its 20x20 child covers
   (150..169, 60..79) in white at opacity 128. */
static void test_fill_radius_and_opacity(void)
{
    mem_display_open(W, H);
    set_screen_color(0x0000FF);
    lv_obj_t * box = plain_box(10, 10, 40, 40, 0xFF0000);
    lv_obj_set_style_radius(box, 10, 0);
    lv_obj_t * veil = plain_box(100, 10, 40, 40, 0xFFFFFF);
    lv_obj_set_style_bg_opa(veil, LV_OPA_50, 0);
    lv_obj_t * black = plain_box(150, 60, 40, 40, 0x000000);
    lv_obj_t * half = lv_obj_create(black);
    lv_obj_set_style_pad_all(half, 0, 0);
    lv_obj_set_style_radius(half, 0, 0);
    lv_obj_set_pos(half, 0, 0);
    lv_obj_set_size(half, 20, 20);
    lv_obj_set_style_bg_color(half, lv_color_white(), 0);
    lv_obj_set_style_bg_opa(half, 128, 0);
    lv_refr_now(NULL);

    /* 0x001F is pure blue in RGB565. px(30, 49) is in the box's last row but mid-width, away from
       the rounded corners. */
    CHECK(px(0, 0) == 0x001F && px(W - 1, H - 1) == 0x001F, "screen fill %04x", px(0, 0));
    CHECK(px(30, 30) == 0xF800 && px(10, 30) == 0xF800 && px(30, 49) == 0xF800, "box body");
    CHECK(px(10, 10) == 0x001F && px(49, 49) == 0x001F, "rounded corners leave the screen: %04x", px(10, 10));
    /* The top-left 10x10 corner of the box holds the curve, where edge pixels mix red and blue. */
    int mixed = 0;
    for(int y = 10; y < 20; y++)
        for(int x = 10; x < 20; x++) mixed += between(px(x, y), 0xF800, 0x001F);
    CHECK(mixed >= 5, "anti-aliased corner pixels: %d", mixed);
    /* Half-transparent white over black: mid grey. */
    CHECK(near_half_grey(px(155, 65)), "50%% white over black: %04x", px(155, 65));
    /* (175, 85) lies in the black box but right of and below the 20x20 child. */
    CHECK(px(175, 85) == 0x0000, "outside the veil stays black");
    /* Half-transparent white over blue: white-blue mix. */
    uint16_t v = px(110, 20);
    /* Red rises to about half of 31, while blue, already full, stays at 31. */
    CHECK(abs(ch_r(v) - 16) <= 1 && ch_b(v) == 31, "50%% white over blue: %04x", v);
    mem_display_close();
}

/* A black label in the 14 px font at (20, 30) on a white screen. Every non-white pixel must lie
   inside the label's coordinates, which are one line high. */
static void test_text_inside_label_box(void)
{
    mem_display_open(W, H);
    set_screen_color(0xFFFFFF);
    lv_obj_t * label = lv_label_create(lv_screen_active());
    lv_obj_set_pos(label, 20, 30);
    lv_obj_set_style_text_color(label, lv_color_black(), 0);
    lv_obj_set_style_text_font(label, &lv_font_montserrat_14, 0);
    lv_label_set_text(label, "Hello, LVGL!");
    lv_refr_now(NULL);

    lv_area_t box;
    lv_obj_get_coords(label, &box);
    CHECK(lv_area_get_height(&box) == lv_font_montserrat_14.line_height, "one line high: %d",
          lv_area_get_height(&box));
    /* Pixels inside the box are sorted into pure black glyph cores, edge pixels that are neither
       white nor black, and white background. */
    int dark = 0, partial = 0, outside = 0;
    for(int y = 0; y < H; y++) {
        for(int x = 0; x < W; x++) {
            uint16_t p = px(x, y);
            bool in = x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2;
            if(!in) outside += p != 0xFFFF;
            else if(p == 0x0000) dark++;
            else if(p != 0xFFFF) partial++;
        }
    }
    CHECK(outside == 0, "%d text pixels outside the label's box", outside);
    CHECK(dark > 20, "solid glyph pixels: %d", dark);
    CHECK(partial > 40, "anti-aliased glyph pixels: %d", partial);

    /* A text colour with half opacity never reaches full black. */
    lv_obj_set_style_text_opa(label, LV_OPA_50, 0);
    lv_refr_now(NULL);
    int full = 0;
    /* The box read before the opacity change is reused, since the label's position and text have
       not changed. */
    for(int y = box.y1; y <= box.y2; y++)
        for(int x = box.x1; x <= box.x2; x++) full += px(x, y) == 0x0000;
    CHECK(full == 0, "%d fully black pixels at 50%% text opacity", full);
    mem_display_close();
}

/* Greedy word wrap: each line is as long as the words allow. */
static void test_wrap_notice_at_525(void)
{
    const char * text = "System initialization in progress, do not power off!";
    const lv_font_t * font = &lv_font_montserrat_32;
    uint32_t len = (uint32_t)strlen(text);
    const char * expected[] = {"System initialization in ", "progress, do not power off!"};

    /* Each count from lv_text_get_next_line is in bytes and includes the trailing space, as the
       first expected line shows. */
    uint32_t start = 0;
    int lines = 0;
    while(start < len && lines < 3) {
        int32_t w;
        uint32_t n = lv_text_get_next_line(&text[start], len - start, font, 0, 525, &w, LV_TEXT_FLAG_NONE);
        CHECK(n == strlen(expected[lines]) && strncmp(&text[start], expected[lines], n) == 0,
              "line %d: [%.*s]", lines, (int)n, &text[start]);
        CHECK(w <= 525 && w > 0, "line %d width %d", lines, w);
        start += n;
        lines++;
    }
    CHECK(lines == 2, "%d lines", lines);
    /* The next word would not have fitted on the first line. */
    CHECK(lv_text_get_width("System initialization in progress,", 35, font, 0) > 525, "greedy");

    /* A label 525 px wide lays the same text out in the same two lines, so its height is two line
       heights; the label may be wider than the display. */
    mem_display_open(W, H);
    lv_obj_t * label = lv_label_create(lv_screen_active());
    lv_obj_set_style_text_font(label, font, 0);
    lv_obj_set_width(label, 525);
    lv_label_set_text(label, text);
    CHECK(lv_obj_get_height(label) == 2 * font->line_height, "label height %d", lv_obj_get_height(label));
    mem_display_close();
}

/* First-line expectations: a newline ends the line and is counted, and CR LF counts both bytes. A
   text that fits stays whole. A word with no space that is wider than 60 px is cut inside the
   word; NULL marks that case, which is checked only for a cut within the width. */
static void test_wrap_cases(void)
{
    static const struct {
        const char * text;
        int32_t max_w;
        const char * first_line;
    } cases[] = {
        {"one two", 1000, "one two"},
        {"one\ntwo", 1000, "one\n"},
        {"one\r\ntwo", 1000, "one\r\n"},
        {"abcdefghijklmnopqrstuvwxyz", 60, NULL}, /* cut inside the word */
        {"a, b", 1000, "a, b"},
    };
    for(unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const char * t = cases[i].text;
        int32_t w;
        uint32_t n = lv_text_get_next_line(t, (uint32_t)strlen(t), &lv_font_montserrat_14, 0, cases[i].max_w, &w,
                                           LV_TEXT_FLAG_NONE);
        if(cases[i].first_line) {
            CHECK(n == strlen(cases[i].first_line) && strncmp(t, cases[i].first_line, n) == 0, "case %u: %u bytes", i, n);
        }
        else {
            CHECK(n > 0 && n < strlen(t) && w <= cases[i].max_w, "case %u: long word cut at %u (%d px)", i, n, w);
        }
    }
}

/* Draws only the blue indicator, 10 px wide, from 0 to 90 degrees with rotation 0 on a white
   screen, then samples it. The background arc is made transparent, so only the indicator shows. */
static void arc_case(bool rounded, uint16_t * at_45, uint16_t * before_start, int * edge_mixed,
                     uint16_t * far_side)
{
    mem_display_open(W, H);
    set_screen_color(0xFFFFFF);
    lv_obj_t * arc = lv_arc_create(lv_screen_active());
    lv_obj_set_pos(arc, 10, 10);
    lv_obj_set_size(arc, 100, 100);
    lv_obj_set_style_arc_opa(arc, LV_OPA_TRANSP, LV_PART_MAIN);
    lv_obj_set_style_arc_color(arc, lv_color_hex(0x0000FF), LV_PART_INDICATOR);
    lv_obj_set_style_arc_width(arc, 10, LV_PART_INDICATOR);
    lv_obj_set_style_arc_rounded(arc, rounded, LV_PART_INDICATOR);
    lv_arc_set_rotation(arc, 0);
    lv_arc_set_angles(arc, 0, 90);
    lv_refr_now(NULL);

    /* Centre (60, 60), outer radius 50, ring from 40 to 50, mid radius 45. */
    *at_45 = px(60 + 31, 60 + 31);
    *before_start = px(60 + 44, 60 - 3);
    *far_side = px(60 - 45, 60);
    *edge_mixed = 0;
    /* at_45 sits on the 45 degree line at distance 43.8, inside the ring. before_start is 3 px
       above the 0 degree end at radius about 44.1, where only a round cap reaches. far_side is on
       the opposite side, at 180 degrees. The loop counts blended pixels in the lower-right
       quadrant. */
    for(int y = 60; y < 110; y++)
        for(int x = 60; x < 110; x++) *edge_mixed += between(px(x, y), 0x001F, 0xFFFF);
    mem_display_close();
}

static void test_arc_antialiasing_and_caps(void)
{
    uint16_t at_45, before_start, far_side;
    int mixed;
    arc_case(false, &at_45, &before_start, &mixed, &far_side);
    CHECK(at_45 == 0x001F, "ring middle at 45 degrees: %04x", at_45);
    CHECK(far_side == 0xFFFF, "outside the sector: %04x", far_side);
    CHECK(before_start == 0xFFFF, "flat end: nothing before the start angle: %04x", before_start);
    CHECK(mixed > 100, "anti-aliased edge pixels: %d", mixed);

    arc_case(true, &at_45, &before_start, &mixed, &far_side);
    /* With rounded ends the pixel just before the start angle is tinted, while the far side stays
       white. */
    CHECK(before_start != 0xFFFF, "round cap reaches before the start angle");
    CHECK(far_side == 0xFFFF, "cap stays near its end: %04x", far_side);
}

static void test_image_alpha(void)
{
    /* Three black pixels with alpha 0, 128, 255 (B, G, R, A bytes). */
    static const uint8_t pixels[] = {0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255};
    /* A 3x1 ARGB8888 image at 4 bytes per pixel, so the stride is 12, placed at (5, 7) over white:
       x 5, 6 and 7 get alpha 0, 128 and 255. */
    static const lv_image_dsc_t img = {
        .header = {.magic = LV_IMAGE_HEADER_MAGIC, .cf = LV_COLOR_FORMAT_ARGB8888, .w = 3, .h = 1, .stride = 12},
        .data_size = sizeof(pixels),
        .data = pixels,
    };
    mem_display_open(W, H);
    set_screen_color(0xFFFFFF);
    lv_obj_t * image = lv_image_create(lv_screen_active());
    lv_obj_set_pos(image, 5, 7);
    lv_image_set_src(image, &img);
    lv_refr_now(NULL);
    CHECK(lv_obj_get_width(image) == 3 && lv_obj_get_height(image) == 1, "image size from its header");
    CHECK(px(5, 7) == 0xFFFF, "transparent pixel: %04x", px(5, 7));
    /* Black at about half alpha over white lands near half scale: red about 15 of 31, green about
       31 of 63. */
    CHECK(abs(ch_r(px(6, 7)) - 15) <= 1 && abs(ch_g(px(6, 7)) - 31) <= 1, "half alpha: %04x", px(6, 7));
    CHECK(px(7, 7) == 0x0000, "opaque pixel: %04x", px(7, 7));

    /* An image opacity of 50% halves even the fully opaque pixel, giving red about 16. */
    lv_obj_set_style_image_opa(image, LV_OPA_50, 0);
    lv_refr_now(NULL);
    CHECK(abs(ch_r(px(7, 7)) - 16) <= 1, "opaque pixel at 50%% image opacity: %04x", px(7, 7));

    /* A descriptor without the magic is refused. */
    lv_image_dsc_t bad = img;
    bad.header.magic = 0;
    lv_image_set_src(image, &bad);
    CHECK(lv_image_get_src(image) == NULL, "no magic, no image");
    mem_display_close();
}

/* A black old screen and a white new screen with a label at its top-left. The bottom-right pixel
   is far from the label, so during the fade it shows only the mix of the two screens. */
static void test_fade_in_mixes_whole_screen(void)
{
    mem_display_open(W, H);
    lv_obj_t * old_scr = lv_screen_active();
    set_screen_color(0x000000);
    lv_obj_t * new_scr = lv_obj_create(NULL);
    lv_obj_set_style_bg_color(new_scr, lv_color_white(), 0);
    lv_obj_t * label = lv_label_create(new_scr);
    lv_obj_set_style_text_color(label, lv_color_black(), 0);
    lv_label_set_text(label, "Fade");
    lv_refr_now(NULL);
    CHECK(px(W - 1, H - 1) == 0x0000, "old screen drawn");

    lv_screen_load_anim(new_scr, LV_SCREEN_LOAD_ANIM_FADE_IN, 200, 0, false);
    CHECK(lv_screen_active() == new_scr, "new screen active at once");
    advance(100);
    lv_refr_now(NULL);
    int opa = lv_obj_get_style_opa(new_scr, LV_PART_MAIN);
    uint16_t mid = px(W - 1, H - 1);
    CHECK(opa > 64 && opa < 192, "opacity halfway through the fade: %d", opa);
    /* White over black at opacity opa gives each channel max * opa / 255, rounded. For opa 128,
       green is (63*128+127)/255 = 32 and red is (31*128+127)/255 = 16. */
    CHECK(abs(ch_g(mid) - (63 * opa + 127) / 255) <= 1 && abs(ch_r(mid) - (31 * opa + 127) / 255) <= 1,
          "new screen mixed over the old with its opacity %d: %04x", opa, mid);
    advance(150);
    /* 250 ms in all, past the end of the 200 ms fade. */
    CHECK(px(W - 1, H - 1) == 0xFFFF, "after the fade: %04x", px(W - 1, H - 1));
    CHECK(lv_obj_is_valid(old_scr), "old screen kept");
    CHECK(lv_display_get_screen_prev(NULL) == NULL, "no previous screen drawn after the fade");
    mem_display_close();
}

static void test_refresh_only_invalidated(void)
{
    mem_display_open(W, H);
    set_screen_color(0xFFFFFF);
    lv_obj_t * a = plain_box(10, 10, 20, 20, 0xFF0000);
    lv_obj_t * b = plain_box(150, 80, 10, 10, 0x00FF00);
    lv_refr_now(NULL);
    /* The whole first frame goes out as one flush, marked last. */
    CHECK(md.flush_cnt == 1 && md.flushed_last[0], "first frame: one full flush");

    /* Paints a marker value over the buffer, so any pixel LVGL writes afterwards can be told
       apart. */
    for(int i = 0; i < W * H; i++) md.buf[i] = 0x1234;
    mem_display_reset_flushes();
    lv_refr_now(NULL);
    CHECK(md.flush_cnt == 0, "nothing invalid, nothing drawn: %d flushes", md.flush_cnt);

    lv_obj_invalidate(a);
    lv_obj_invalidate(b);
    lv_refr_now(NULL);
    /* Two separate areas give two flushes, only the second marked last. Box a covers 20x20 = 400
       pixels and b covers 10x10 = 100. */
    CHECK(md.flush_cnt == 2, "two areas: %d flushes", md.flush_cnt);
    CHECK(md.flush_cnt == 2 && !md.flushed_last[0] && md.flushed_last[1], "only the second is last");
    int redrawn = 0, kept = 0;
    for(int y = 0; y < H; y++) {
        for(int x = 0; x < W; x++) {
            bool in_a = x >= 10 && x < 30 && y >= 10 && y < 30;
            bool in_b = x >= 150 && x < 160 && y >= 80 && y < 90;
            if(in_a || in_b) redrawn += px(x, y) != 0x1234;
            else kept += px(x, y) == 0x1234;
        }
    }
    CHECK(redrawn == 400 + 100, "invalidated pixels redrawn: %d", redrawn);
    /* W * H - 500 = 23500 pixels must still hold the marker. */
    CHECK(kept == W * H - 500, "other pixels untouched: %d of %d", kept, W * H - 500);

    /* Moving an object redraws its old and its new place. */
    mem_display_reset_flushes();
    /* Moving a from x 10 to 12 invalidates 10..29 and 12..31, which are expected to join into one
       area spanning 10..31. */
    lv_obj_set_pos(a, 12, 10);
    lv_refr_now(NULL);
    CHECK(md.flush_cnt == 1 && md.flushed[0].x1 == 10 && md.flushed[0].x2 == 31, "old and new area joined: %d",
          md.flush_cnt);
    CHECK(px(10, 15) == 0xFFFF && px(12, 15) == 0xF800, "moved box");
    mem_display_close();
}

static char warn_log[512];
/* Appends every log line to warn_log. strncat gets the space left minus one for the terminator, so
   text past 511 chars is dropped. */
static void capture_warn(lv_log_level_t level, const char * line)
{
    (void)level;
    strncat(warn_log, line, sizeof(warn_log) - strlen(warn_log) - 1);
}

/* A resolution change without a matching new buffer must not write past the old one. */
static void test_buffer_smaller_than_screen(void)
{
    mem_display_open(W, H);
    lv_refr_now(NULL);
    lv_log_register_print_cb(capture_warn);
    warn_log[0] = '\0';
    mem_display_reset_flushes();
    /* Doubling the resolution to 400x240 leaves the 48000-byte buffer a quarter of what direct
       mode needs. The refresh is expected to skip drawing and log a warning containing "too
       small". */
    lv_display_set_resolution(md.disp, W * 2, H * 2);
    lv_refr_now(NULL);
    CHECK(md.flush_cnt == 0, "nothing drawn into a too small buffer: %d flushes", md.flush_cnt);
    CHECK(strstr(warn_log, "too small") != NULL, "warning: %s", warn_log);
    /* NULL unregisters the capture callback before the buffer is replaced. */
    lv_log_register_print_cb(NULL);

    /* W * H * 4 pixels of 2 bytes, that is W * H * 8 = 192000 bytes, fits 400x240 in RGB565. The
       full flush then ends at column 399. */
    uint16_t * bigger = calloc((size_t)W * H * 4, 2);
    lv_display_set_buffers(md.disp, bigger, NULL, W * H * 8, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_refr_now(NULL);
    CHECK(md.flush_cnt == 1 && md.flushed[0].x2 == W * 2 - 1, "whole screen drawn with a fitting buffer");
    mem_display_close();
    /* Freed only after mem_display_close has called lv_deinit, because LVGL draws into it; md.buf,
       the first buffer, is freed inside mem_display_close. */
    free(bigger);
}

int main(void)
{
    test_fill_radius_and_opacity();
    test_text_inside_label_box();
    test_wrap_notice_at_525();
    test_wrap_cases();
    test_arc_antialiasing_and_caps();
    test_image_alpha();
    test_fade_in_mixes_whole_screen();
    test_refresh_only_invalidated();
    test_buffer_smaller_than_screen();
    return check_summary();
}
