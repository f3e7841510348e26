/* Internals of the animation module shared with lv_init. */
#ifndef LV_ANIM_PRIVATE_H
#define LV_ANIM_PRIVATE_H

#include "lv_anim.h"

void lv_anim_core_init(void);
void lv_anim_core_deinit(void);

#endif
