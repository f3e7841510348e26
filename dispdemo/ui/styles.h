/**
 * @file styles.h
 * Shared styles of the interface. The boot screen sets its few style
 * properties locally, so there are none yet.
 */
#ifndef UI_STYLES_H
#define UI_STYLES_H

#include "lvgl/lvgl.h"

#endif /* UI_STYLES_H */
