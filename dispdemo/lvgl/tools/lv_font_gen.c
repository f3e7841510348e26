/* Build-time tool: rasterizes a font file with FreeType into the C glyph
 * tables of the compiled-in Montserrat fonts (12..48 px in steps of 2,
 * printable ASCII, 4 bits per pixel).
 *
 * Usage: lv_font_gen <font file> <output .c file>
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <stdlib.h>

/* Covers printable ASCII, from space to tilde: 95 glyphs. */
#define FIRST_LETTER 0x20
#define LAST_LETTER 0x7E
#define GLYPH_COUNT (LAST_LETTER - FIRST_LETTER + 1)
/* The sizes 12, 14, … 48 give 19 fonts, all written to one file. */
#define SIZE_MIN 12
#define SIZE_MAX 48
#define SIZE_STEP 2

/* bitmap_index is the byte offset of the glyph's rows in the size's bitmap array. */
typedef struct {
    unsigned bitmap_index;
    unsigned adv_w; /* 1/16 px */
    int box_w;
    int box_h;
    int ofs_x;
    int ofs_y;
} glyph_t;

/* Exits with status 1. A wrong argument count returns 2 instead. */
static void fail(const char * what, int err)
{
    fprintf(stderr, "lv_font_gen: %s (FreeType error %d)\n", what, err);
    exit(1);
}

/* 8-bit coverage to 4 bits, rounded. */
static unsigned quantize(unsigned char v)
{
    /* This maps 0..255 onto 0..15: 0 gives 0, 9 gives 1, 128 gives 8 and 255 gives 263/17 = 15. */
    return (v + 8) / 17;
}

/* Writes the packed rows of the rendered glyph; returns the bytes written. */
static unsigned write_bitmap(FILE * out, const FT_Bitmap * bm)
{
    /* Two pixels go in each byte, the left one in the high nibble. An odd width pads the last low
       nibble with 0, and each row starts a new byte, so a width of 5 takes 3 bytes per row. Rows
       are located by pitch, not by width. */
    unsigned bytes = 0;
    for(unsigned y = 0; y < bm->rows; y++) {
        const unsigned char * row = bm->buffer + (long)y * bm->pitch;
        fprintf(out, "   ");
        for(unsigned x = 0; x < bm->width; x += 2) {
            unsigned hi = quantize(row[x]);
            unsigned lo = x + 1 < bm->width ? quantize(row[x + 1]) : 0;
            fprintf(out, " 0x%02x,", (hi << 4) | lo);
            bytes++;
        }
        fprintf(out, "\n");
    }
    return bytes;
}

static void write_font(FILE * out, FT_Face face, int size)
{
    int err = FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size);
    if(err) fail("cannot set the size", err);

    glyph_t glyphs[GLYPH_COUNT];
    unsigned offset = 0;
    /* Both start at 0, so the baseline always lies within the line, even for a size with no
       descending glyph. */
    int top_max = 0;
    int bottom_min = 0;

    fprintf(out, "static const uint8_t montserrat_%d_bitmaps[] = {\n", size);
    for(int i = 0; i < GLYPH_COUNT; i++) {
        err = FT_Load_Char(face, (FT_ULong)(FIRST_LETTER + i), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
        if(err) fail("cannot render a glyph", err);
        FT_GlyphSlot slot = face->glyph;
        glyph_t * g = &glyphs[i];
        g->bitmap_index = offset;
        /* linearHoriAdvance is 16.16 fixed point. Shifting by 12 gives 1/16 px, and adding 1<<11
           rounds. Example: 7.5 px = 0x78000 becomes (0x78000 + 0x800) >> 12 = 120 = 7.5 × 16. */
        g->adv_w = (unsigned)((slot->linearHoriAdvance + (1 << 11)) >> 12);
        g->box_w = (int)slot->bitmap.width;
        g->box_h = (int)slot->bitmap.rows;
        g->ofs_x = slot->bitmap_left;
        /* ofs_y is the bottom of the box relative to the baseline. A glyph with bitmap_top 7 and
           10 rows gets -3. */
        g->ofs_y = slot->bitmap_top - g->box_h;
        /* Glyphs with no pixels, such as space, get a zero box and write no bytes, so their
           bitmap_index equals the next glyph's. They also do not affect the line metrics. */
        if(g->box_w == 0 || g->box_h == 0) {
            g->box_w = g->box_h = g->ofs_x = g->ofs_y = 0;
        }
        else {
            fprintf(out, "    /* U+%04X '%c' */\n", FIRST_LETTER + i, FIRST_LETTER + i);
            offset += write_bitmap(out, &slot->bitmap);
            if(slot->bitmap_top > top_max) top_max = slot->bitmap_top;
            if(g->ofs_y < bottom_min) bottom_min = g->ofs_y;
        }
    }
    fprintf(out, "    0x00\n};\n\n");

    fprintf(out, "static const lv_font_builtin_glyph_t montserrat_%d_glyphs[] = {\n", size);
    for(int i = 0; i < GLYPH_COUNT; i++) {
        const glyph_t * g = &glyphs[i];
        fprintf(out, "    {%u, %u, %d, %d, %d, %d},\n", g->bitmap_index, g->adv_w, g->box_w, g->box_h,
                g->ofs_x, g->ofs_y);
    }
    fprintf(out, "};\n\n");

    /* The font-unit values are scaled by y_scale into 26.6 fixed point, and the shift by 6 drops
       the fraction to whole pixels. Thickness is kept at least 1 px. */
    int underline_pos = (int)(FT_MulFix(face->underline_position, face->size->metrics.y_scale) >> 6);
    int underline_thick = (int)(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale) >> 6);
    if(underline_thick < 1) underline_thick = 1;

    fprintf(out,
            "static const lv_font_builtin_dsc_t montserrat_%d_dsc = {\n"
            "    .first_letter = 0x%X,\n"
            "    .glyph_count = %d,\n"
            "    .glyphs = montserrat_%d_glyphs,\n"
            "    .bitmaps = montserrat_%d_bitmaps,\n"
            "};\n\n",
            size, FIRST_LETTER, GLYPH_COUNT, size, size);
    /* line_height spans the highest top to the lowest bottom, and base_line is the baseline's
       distance from the bottom of the line. Example: top_max 11 and bottom_min -3 give 14 and 3. */
    fprintf(out,
            "const lv_font_t lv_font_montserrat_%d = {\n"
            "    .get_glyph_dsc = lv_font_builtin_get_glyph_dsc,\n"
            "    .get_glyph_bitmap = lv_font_builtin_get_glyph_bitmap,\n"
            "    .line_height = %d,\n"
            "    .base_line = %d,\n"
            "    .subpx = LV_FONT_SUBPX_NONE,\n"
            "    .underline_position = %d,\n"
            "    .underline_thickness = %d,\n"
            "    .dsc = &montserrat_%d_dsc,\n"
            "};\n\n",
            size, top_max - bottom_min, -bottom_min, underline_pos, underline_thick, size);
}

int main(int argc, char ** argv)
{
    if(argc != 3) {
        fprintf(stderr, "usage: lv_font_gen <font file> <output .c file>\n");
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    int err = FT_Init_FreeType(&lib);
    if(err) fail("cannot initialise FreeType", err);
    err = FT_New_Face(lib, argv[1], 0, &face);
    if(err) fail("cannot open the font file", err);

    /* Output goes to "<output>.tmp" and is renamed over the target only after fclose succeeds, so
       a failed write leaves any existing target file untouched. */
    char tmp_path[4096];
    snprintf(tmp_path, sizeof(tmp_path), "%s.tmp", argv[2]);
    FILE * out = fopen(tmp_path, "w");
    if(out == NULL) {
        perror(tmp_path);
        return 1;
    }
    fprintf(out, "/* Generated by lv_font_gen from %s (Montserrat, SIL Open Font License). */\n"
                 "#include \"lvgl.h\"\n\n", face->family_name);
    /* The face is reused for every size, because write_font sets the pixel size again each time. */
    for(int size = SIZE_MIN; size <= SIZE_MAX; size += SIZE_STEP) write_font(out, face, size);
    if(fclose(out) != 0 || rename(tmp_path, argv[2]) != 0) {
        perror(argv[2]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
