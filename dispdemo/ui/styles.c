/**
 * @file styles.c
 * Shared styles of the interface (none yet, see styles.h).
 */
#include "styles.h"
