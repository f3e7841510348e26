/* Mouse wheel of the SDL window driver: an encoder (wheel steps, middle button). */
#include "lv_sdl_mousewheel.h"
#include "lv_sdl_private.h"
#include "../../../lvgl.h"
#include "../../indev/lv_indev_private.h"

/* Diff counts the wheel steps since the last read, and state follows the middle button. */
typedef struct {
    int16_t diff;
    lv_indev_state_t state;
} lv_sdl_mousewheel_t;

static void mousewheel_read(lv_indev_t * indev, lv_indev_data_t * data)
{
    lv_sdl_mousewheel_t * dsc = lv_indev_get_driver_data(indev);
    data->state = dsc->state;
    data->enc_diff = dsc->diff;
    /* Diff is cleared after each read, so each step is reported only once. */
    dsc->diff = 0;
}

lv_indev_t * lv_sdl_mousewheel_create(void)
{
    return lv_sdl_indev_create(LV_INDEV_TYPE_ENCODER, mousewheel_read, sizeof(lv_sdl_mousewheel_t));
}

void lv_sdl_mousewheel_handler(SDL_Event * event)
{
    uint32_t win_id;
    switch(event->type) {
        case SDL_MOUSEWHEEL: win_id = event->wheel.windowID; break;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEBUTTONDOWN: win_id = event->button.windowID; break;
        default: return;
    }
    lv_display_t * disp = lv_sdl_get_disp_from_win_id(win_id);
    for(lv_indev_t * i = lv_indev_get_next(NULL); i; i = lv_indev_get_next(i)) {
        if(i->read_cb != mousewheel_read || lv_indev_get_display(i) != disp) continue;
        lv_sdl_mousewheel_t * dsc = lv_indev_get_driver_data(i);
        if(event->type == SDL_MOUSEWHEEL) {
            /* Scrolling down (towards the user) moves forward. */
            dsc->diff = (int16_t)(dsc->diff - event->wheel.y);
        }
        else if(event->button.button == SDL_BUTTON_MIDDLE) {
            /* Buttons other than the middle one leave the encoder state unchanged. */
            dsc->state = event->type == SDL_MOUSEBUTTONDOWN ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        }
    }
}
