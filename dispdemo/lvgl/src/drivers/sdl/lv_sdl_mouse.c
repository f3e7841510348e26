/* Mouse of the SDL window driver: position (in display pixels) and left button. */
#include "lv_sdl_mouse.h"
#include "lv_sdl_private.h"
#include "../../../lvgl.h"
#include "../../indev/lv_indev_private.h"

/* Holds the last pointer state in display pixels. Lv_sdl_mouse_handler writes it and mouse_read
   reports it. */
typedef struct {
    int32_t x;
    int32_t y;
    bool left_pressed;
} lv_sdl_mouse_t;

/* Only the state at the time of the read is reported. A press and a release that both arrive
   between two reads leave the stored state released. */
static void mouse_read(lv_indev_t * indev, lv_indev_data_t * data)
{
    lv_sdl_mouse_t * dsc = lv_indev_get_driver_data(indev);
    data->point.x = dsc->x;
    data->point.y = dsc->y;
    data->state = dsc->left_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

/* The shared factory for every device of this driver. If the device cannot be created, the zeroed
   block is freed again and NULL is returned. */
lv_indev_t * lv_sdl_indev_create(lv_indev_type_t type, lv_indev_read_cb_t read_cb, size_t dsc_size)
{
    void * dsc = lv_malloc_zeroed(dsc_size);
    LV_ASSERT_MALLOC(dsc);
    if(dsc == NULL) return NULL;
    lv_indev_t * indev = lv_indev_create();
    if(indev == NULL) {
        lv_free(dsc);
        return NULL;
    }
    lv_indev_set_type(indev, type);
    lv_indev_set_read_cb(indev, read_cb);
    lv_indev_set_driver_data(indev, dsc);
    /* The block belongs to the device from here on and goes with it, as lv_sdl_private.h states. */
    indev->owns_driver_data = true;
    return indev;
}

lv_indev_t * lv_sdl_mouse_create(void)
{
    return lv_sdl_indev_create(LV_INDEV_TYPE_POINTER, mouse_read, sizeof(lv_sdl_mouse_t));
}

/* The mouse device whose display shows the window of the event. */
static lv_sdl_mouse_t * mouse_for_window(uint32_t win_id, lv_display_t ** disp_out)
{
    lv_display_t * disp = lv_sdl_get_disp_from_win_id(win_id);
    if(disp == NULL) return NULL;
    /* The first pointer device of this driver on that display wins. Disp_out is written only when
       a device is found. */
    for(lv_indev_t * i = lv_indev_get_next(NULL); i; i = lv_indev_get_next(i)) {
        if(lv_indev_get_type(i) == LV_INDEV_TYPE_POINTER && i->read_cb == mouse_read &&
           lv_indev_get_display(i) == disp) {
            *disp_out = disp;
            return lv_indev_get_driver_data(i);
        }
    }
    return NULL;
}

void lv_sdl_mouse_handler(SDL_Event * event)
{
    uint32_t win_id;
    switch(event->type) {
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEBUTTONDOWN: win_id = event->button.windowID; break;
        case SDL_MOUSEMOTION: win_id = event->motion.windowID; break;
        default: return;
    }
    lv_display_t * disp;
    lv_sdl_mouse_t * dsc = mouse_for_window(win_id, &disp);
    if(dsc == NULL) return;
    /* Zoom is window pixels per display pixel, so dividing maps window coordinates back. Example:
       at zoom 2, a click at window (300, 100) lands on display (150, 50), truncated toward zero. */
    float zoom = lv_sdl_window_get_zoom(disp);

    switch(event->type) {
        case SDL_MOUSEBUTTONUP:
            /* Only the left button changes the pressed state. A press of any button still updates
               the position. */
            if(event->button.button == SDL_BUTTON_LEFT) dsc->left_pressed = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if(event->button.button == SDL_BUTTON_LEFT) dsc->left_pressed = true;
            dsc->x = (int32_t)((float)event->button.x / zoom);
            dsc->y = (int32_t)((float)event->button.y / zoom);
            break;
        case SDL_MOUSEMOTION:
            dsc->x = (int32_t)((float)event->motion.x / zoom);
            dsc->y = (int32_t)((float)event->motion.y / zoom);
            break;
        default: break;
    }
}
