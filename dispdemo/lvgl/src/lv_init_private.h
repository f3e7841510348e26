/* Internals of start-up shared with drivers. */
#ifndef LV_INIT_PRIVATE_H
#define LV_INIT_PRIVATE_H

#include <stdint.h>

/* Counts lv_init calls: a driver that set up timers under an older count
 * knows that lv_deinit has freed them since. */
uint32_t lv_init_generation(void);

#endif
