/* Keyboard of the SDL window driver: a keypad fed with typed text and control keys.
 * Each key is reported pressed on one read and released on the next. */
#include "lv_sdl_keyboard.h"
#include "lv_sdl_private.h"
#include "../../../lvgl.h"
#include "../../indev/lv_indev_private.h"

#include <string.h>

/* Text that would not fit whole is dropped by append, so the buffer holds at most 31 bytes plus
   its terminator. */
#define KEY_BUF_SIZE 32

typedef struct {
    char buf[KEY_BUF_SIZE]; /* UTF-8 text and control keys not read yet */
    bool release_next;      /* the last read reported a press */
} lv_sdl_keyboard_t;

/* Each read does one of three things. If the last read was a press, it reports the release of that
   same key. If nothing is buffered, it reports idle release. Otherwise it takes the next character
   from the buffer and reports it pressed. Example: with "ab" buffered the reads give press a,
   release a, press b, then release b with continue_reading false. */
static void keyboard_read(lv_indev_t * indev, lv_indev_data_t * data)
{
    lv_sdl_keyboard_t * dsc = lv_indev_get_driver_data(indev);
    /* Starting from the key last reported makes a release, or an idle read, name the key that was
       pressed. */
    data->key = lv_indev_get_key(indev);
    if(dsc->release_next) {
        dsc->release_next = false;
        data->state = LV_INDEV_STATE_RELEASED;
        data->continue_reading = dsc->buf[0] != '\0';
        return;
    }
    if(dsc->buf[0] == '\0') {
        data->state = LV_INDEV_STATE_RELEASED;
        return;
    }
    uint32_t len = 0;
    data->key = lv_text_encoded_next(dsc->buf, &len);
    /* Len is the byte length of the decoded character, for example 2 for a two-byte UTF-8 letter.
       The rest of the text, terminator included, moves to the front. */
    memmove(dsc->buf, dsc->buf + len, strlen(dsc->buf + len) + 1);
    data->state = LV_INDEV_STATE_PRESSED;
    dsc->release_next = true;
    /* Continue_reading asks for another read at once, so the matching release follows straight
       after the press. */
    data->continue_reading = true;
}

lv_indev_t * lv_sdl_keyboard_create(void)
{
    /* The driver data starts zeroed, which means an empty buffer and release_next false. */
    return lv_sdl_indev_create(LV_INDEV_TYPE_KEYPAD, keyboard_read, sizeof(lv_sdl_keyboard_t));
}

/* The control key for an SDL key, or 0 for keys that arrive as text. */
static uint32_t control_key(SDL_Keycode sym, uint16_t mod)
{
    /* Keypad plus and minus act as right and left, and Tab with Shift moves to the previous
       object. Printable keys get 0 here because their characters come in through SDL_TEXTINPUT. */
    switch(sym) {
        case SDLK_RIGHT:
        case SDLK_KP_PLUS: return LV_KEY_RIGHT;
        case SDLK_LEFT:
        case SDLK_KP_MINUS: return LV_KEY_LEFT;
        case SDLK_UP: return LV_KEY_UP;
        case SDLK_DOWN: return LV_KEY_DOWN;
        case SDLK_ESCAPE: return LV_KEY_ESC;
        case SDLK_BACKSPACE: return LV_KEY_BACKSPACE;
        case SDLK_DELETE: return LV_KEY_DEL;
        case SDLK_KP_ENTER:
        case SDLK_RETURN: return LV_KEY_ENTER;
        case SDLK_TAB: return (mod & KMOD_SHIFT) ? LV_KEY_PREV : LV_KEY_NEXT;
        case SDLK_PAGEDOWN: return LV_KEY_NEXT;
        case SDLK_PAGEUP: return LV_KEY_PREV;
        case SDLK_HOME: return LV_KEY_HOME;
        case SDLK_END: return LV_KEY_END;
        default: return 0;
    }
}

/* The text is copied only if all of it and its terminator fit. Example: with 30 bytes used, a
   2-byte character gives 32, which is not below 32, so it is dropped. */
static void append(lv_sdl_keyboard_t * dsc, const char * text)
{
    size_t used = strlen(dsc->buf);
    size_t add = strlen(text);
    if(used + add < KEY_BUF_SIZE) memcpy(dsc->buf + used, text, add + 1);
}

void lv_sdl_keyboard_handler(SDL_Event * event)
{
    uint32_t win_id;
    switch(event->type) {
        case SDL_KEYDOWN: win_id = event->key.windowID; break;
        case SDL_TEXTINPUT: win_id = event->text.windowID; break;
        default: return;
    }
    lv_display_t * disp = lv_sdl_get_disp_from_win_id(win_id);
    /* Every keyboard device attached to the display of the event's window gets its own copy of the
       input. */
    for(lv_indev_t * i = lv_indev_get_next(NULL); i; i = lv_indev_get_next(i)) {
        if(i->read_cb != keyboard_read || lv_indev_get_display(i) != disp) continue;
        lv_sdl_keyboard_t * dsc = lv_indev_get_driver_data(i);
        if(event->type == SDL_TEXTINPUT) {
            append(dsc, event->text.text);
            continue;
        }
        uint32_t key = control_key(event->key.keysym.sym, event->key.keysym.mod);
        if(key) {
            /* A control key goes into the same buffer as text, as a one-byte string, so it is read
               back in the order it was typed. */
            char k[2] = {(char)key, '\0'};
            append(dsc, k);
        }
    }
}
