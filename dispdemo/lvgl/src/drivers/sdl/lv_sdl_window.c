/* SDL window driver: one SDL window per display.
 *
 * On first use it initialises SDL video, starts text input, takes the tick
 * and the delay from SDL and polls SDL's events every 5 ms. The render
 * backend (lv_sdl_backend_ops) owns the renderer, frame buffer and texture
 * of each display; this driver calls it when a window is created, resized,
 * exposed or closed. Closing a window deletes its display; SDL's quit event
 * shuts SDL down, de-initialises the library and ends the process. */
#include "lv_sdl_window.h"
#include "lv_sdl_private.h"
#include "../../../lvgl.h"
#include "../../lv_init_private.h"

#include <stdio.h>
#include <stdlib.h>

/* Given in milliseconds. */
#define EVENT_POLL_PERIOD 5

/* One record per display of this driver, kept in the windows list. The display points back to it
   through its driver data. */
typedef struct lv_sdl_window {
    lv_display_t * disp;
    SDL_Window * window;
    void * backend_data;
    float zoom;
    /* While this is set, res_chg_event_cb leaves the window size alone. */
    bool ignore_size_chg; /* the resolution change comes from the window itself */
    struct lv_sdl_window * next;
} lv_sdl_window_t;

/* The displays of this driver; other displays may exist beside them. */
static lv_sdl_window_t * windows;

/* Stays true until lv_sdl_quit, across lv_deinit and lv_init, so SDL is initialised only once. */
static bool inited;
static lv_timer_t * event_handler_timer;
static uint32_t set_up_generation; /* lv_init count when the timer was made */

static void sdl_event_handler(lv_timer_t * t);
static void release_disp_cb(lv_event_t * e);
static void res_chg_event_cb(lv_event_t * e);

static uint32_t sdl_tick(void)
{
    return SDL_GetTicks();
}

static void sdl_delay(uint32_t ms)
{
    SDL_Delay(ms);
}

/* SDL itself is set up only once. The timer and the tick and delay callbacks belong to the
   library, so they are made again whenever lv_init_generation differs from the one recorded. */
static void sdl_init_once(void)
{
    if(!inited) {
        SDL_Init(SDL_INIT_VIDEO);
        SDL_StartTextInput();
        inited = true;
    }
    /* The library's side is set up again after each lv_init (lv_deinit frees the timer). */
    if(event_handler_timer == NULL || set_up_generation != lv_init_generation()) {
        event_handler_timer = lv_timer_create(sdl_event_handler, EVENT_POLL_PERIOD, NULL);
        lv_tick_set_cb(sdl_tick);
        lv_delay_set_cb(sdl_delay);
        set_up_generation = lv_init_generation();
    }
}

/* Displays not made by this driver give NULL, so the public setters and getters do nothing for
   them. */
static lv_sdl_window_t * window_dsc(lv_display_t * disp)
{
    for(lv_sdl_window_t * w = windows; w; w = w->next) {
        if(w->disp == disp) return w;
    }
    return NULL;
}

/* Walking a pointer to the link unlinks the head and a middle entry the same way. Nothing happens
   if dsc is not in the list. */
static void forget_window(lv_sdl_window_t * dsc)
{
    for(lv_sdl_window_t ** p = &windows; *p; p = &(*p)->next) {
        if(*p == dsc) {
            *p = dsc->next;
            return;
        }
    }
}

/* The window size is the display resolution times the zoom. Example: 320x240 at zoom 1.5 gives
   480x360. */
static bool window_create(lv_display_t * disp, lv_sdl_window_t * dsc)
{
    uint32_t flags = 0;
#if LV_SDL_FULLSCREEN
    flags |= SDL_WINDOW_FULLSCREEN;
#endif
    int32_t w = (int32_t)((float)lv_display_get_horizontal_resolution(disp) * dsc->zoom);
    int32_t h = (int32_t)((float)lv_display_get_vertical_resolution(disp) * dsc->zoom);
    dsc->window = SDL_CreateWindow("LVGL Simulator", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    return dsc->window != NULL;
}

lv_display_t * lv_sdl_window_create(int32_t hor_res, int32_t ver_res)
{
    sdl_init_once();

    lv_sdl_window_t * dsc = lv_malloc_zeroed(sizeof(*dsc));
    LV_ASSERT_MALLOC(dsc);
    if(dsc == NULL) return NULL;
    lv_display_t * disp = lv_display_create(hor_res, ver_res);
    if(disp == NULL) {
        lv_free(dsc);
        return NULL;
    }
    dsc->zoom = 1.0f;
    dsc->disp = disp;
    /* The record is linked before the backend starts, because init_display finds the window and
       stores its data through window_dsc. */
    dsc->next = windows;
    windows = dsc;
    lv_display_set_driver_data(disp, dsc);
    lv_display_set_color_format(disp, LV_COLOR_FORMAT_RGB565);

    if(!window_create(disp, dsc)) {
        LV_LOG_ERROR("Failed to create SDL window\n");
        printf(" %s\n", SDL_GetError());
        fflush(stdout);
        LV_LOG_ERROR("Failed to initialize window");
        /* The record is unlinked and freed here because release_disp_cb is not registered yet, so
           deleting the display would not free it. */
        forget_window(dsc);
        lv_display_delete(disp);
        lv_free(dsc);
        return NULL;
    }
    if(lv_sdl_backend_ops.init_display(disp) != LV_RESULT_OK) {
        LV_LOG_ERROR("Failed to initialize SDL backend");
        SDL_DestroyWindow(dsc->window);
        LV_LOG_ERROR("Failed to initialize window");
        forget_window(dsc);
        lv_display_delete(disp);
        lv_free(dsc);
        return NULL;
    }

    SDL_SetWindowSize(dsc->window, (int)((float)hor_res * dsc->zoom), (int)((float)ver_res * dsc->zoom));
    /* The callbacks are added only after both steps succeed, which keeps the failure paths above
       from freeing the record twice. */
    lv_display_add_event_cb(disp, release_disp_cb, LV_EVENT_DELETE, NULL);
    lv_display_add_event_cb(disp, res_chg_event_cb, LV_EVENT_RESOLUTION_CHANGED, NULL);
    /* Handles SDL events that are already pending, such as those from creating the window, right
       away. */
    sdl_event_handler(NULL);
    return disp;
}

void lv_sdl_window_set_resizeable(lv_display_t * disp, bool value)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    if(dsc) SDL_SetWindowResizable(dsc->window, value ? SDL_TRUE : SDL_FALSE);
}

void lv_sdl_window_set_zoom(lv_display_t * disp, float zoom)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    /* A zoom of zero or less is ignored. The resolution-changed event runs res_chg_event_cb, which
       resizes the window to resolution times zoom. */
    if(dsc == NULL || zoom <= 0.0f) return;
    dsc->zoom = zoom;
    lv_display_send_event(disp, LV_EVENT_RESOLUTION_CHANGED, NULL);
}

float lv_sdl_window_get_zoom(lv_display_t * disp)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    /* Returns 1.0 for displays not of this driver, so callers can always divide by the result. */
    return dsc ? dsc->zoom : 1.0f;
}

void lv_sdl_window_set_title(lv_display_t * disp, const char * title)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    if(dsc) SDL_SetWindowTitle(dsc->window, title);
}

SDL_Window * lv_sdl_window_get_window(lv_display_t * disp)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    return dsc ? dsc->window : NULL;
}

void * lv_sdl_window_get_renderer(lv_display_t * disp)
{
    return window_dsc(disp) ? lv_sdl_backend_ops.get_renderer(disp) : NULL;
}

void lv_sdl_backend_set_display_data(lv_display_t * disp, void * data)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    if(dsc) dsc->backend_data = data;
}

void * lv_sdl_backend_get_display_data(lv_display_t * disp)
{
    lv_sdl_window_t * dsc = window_dsc(disp);
    return dsc ? dsc->backend_data : NULL;
}

/* Returns NULL when SDL knows no window with this ID or the window belongs to no display of this
   driver. */
lv_display_t * lv_sdl_get_disp_from_win_id(uint32_t win_id)
{
    SDL_Window * win = SDL_GetWindowFromID(win_id);
    if(win == NULL) return NULL;
    for(lv_sdl_window_t * w = windows; w; w = w->next) {
        if(w->window == win) return w->disp;
    }
    return NULL;
}

void lv_sdl_quit(void)
{
    if(!inited) return;
    /* Release every window's SDL objects while SDL still runs. */
    while(windows) lv_display_delete(windows->disp);
    /* The timer is deleted only while the library that created it is still initialised; after
       lv_deinit it no longer exists. */
    if(event_handler_timer && lv_is_initialized() && set_up_generation == lv_init_generation()) {
        lv_timer_delete(event_handler_timer);
    }
    event_handler_timer = NULL;
    SDL_Quit();
    inited = false;
}

static void window_event(const SDL_WindowEvent * we)
{
    lv_display_t * disp = lv_sdl_get_disp_from_win_id(we->windowID);
    if(disp == NULL) return;
    lv_sdl_window_t * dsc = window_dsc(disp);
    switch(we->event) {
        case SDL_WINDOWEVENT_TAKE_FOCUS:
        case SDL_WINDOWEVENT_EXPOSED:
            lv_sdl_backend_ops.redraw(disp);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            /* The window changed size: the display follows it. */
            dsc->ignore_size_chg = true;
            /* The new display size is the window size divided by the zoom. Example: an 800x600
               window at zoom 2 gives a 400x300 display. */
            lv_display_set_resolution(disp, (int32_t)((float)we->data1 / dsc->zoom),
                                      (int32_t)((float)we->data2 / dsc->zoom));
            dsc->ignore_size_chg = false;
            /* Draws the new size at once instead of waiting for the next refresh timer. */
            lv_refr_now(disp);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            /* Deleting the display runs release_disp_cb, which destroys the window and frees its
               record. */
            lv_display_delete(disp);
            break;
        default: break;
    }
}

/* Every event goes to all three input handlers, and each ignores the event types it does not use.
   It is also called with NULL from lv_sdl_window_create. */
static void sdl_event_handler(lv_timer_t * t)
{
    LV_UNUSED(t);
    SDL_Event event;
    while(SDL_PollEvent(&event)) {
        lv_sdl_mouse_handler(&event);
        lv_sdl_mousewheel_handler(&event);
        lv_sdl_keyboard_handler(&event);
        if(event.type == SDL_WINDOWEVENT) window_event(&event.window);
        if(event.type == SDL_QUIT) {
            /* SDL is shut down while the timer is still valid, then the library is de-initialised,
               then the process ends. */
            lv_sdl_quit();
            lv_deinit();
            exit(0);
        }
    }
}

static void release_disp_cb(lv_event_t * e)
{
    lv_display_t * disp = lv_event_get_target(e);
    lv_sdl_window_t * dsc = window_dsc(disp);
    if(dsc == NULL) return;
    /* The backend releases its renderer and texture before the window they belong to is destroyed. */
    lv_sdl_backend_ops.deinit_display(disp);
    SDL_DestroyWindow(dsc->window);
    forget_window(dsc);
    lv_free(dsc);
    lv_display_set_driver_data(disp, NULL);
}

static void res_chg_event_cb(lv_event_t * e)
{
    lv_display_t * disp = lv_event_get_target(e);
    lv_sdl_window_t * dsc = window_dsc(disp);
    if(dsc == NULL) return;
    /* If the backend cannot resize, the window keeps its current size. */
    if(lv_sdl_backend_ops.resize_display(disp) != LV_RESULT_OK) {
        LV_LOG_WARN("Failed to resize display");
        return;
    }
    /* A change made by the program (or the zoom) resizes the window to match. */
    if(!dsc->ignore_size_chg) {
        /* A change made by the program or by the zoom sizes the window to resolution times zoom. */
        SDL_SetWindowSize(dsc->window, (int)((float)lv_display_get_horizontal_resolution(disp) * dsc->zoom),
                          (int)((float)lv_display_get_vertical_resolution(disp) * dsc->zoom));
    }
}
