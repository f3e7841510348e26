/*
 * relaycycle: asks the power-control board to cycle the machine's power.
 *
 * Tries /dev/ttyACM0, 1 and 2 in turn and stops at the first port whose
 * board confirms. Exit status 0 when a board confirmed, 1 otherwise.
 * Command-line arguments are ignored.
 */
#include "tty_restart_power.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { PORT_COUNT = 3, BOARD_BAUD = 9600 };

int main(void)
{
    char path[256];

    for (int port = 0; port < PORT_COUNT; ++port) {
        memset(path, 0, sizeof path);
        snprintf(path, sizeof path, "/dev/ttyACM%d", port);

        if (tty_restart_power(path, BOARD_BAUD)) {
            printf("Power restart successful on %s\n", path);
            fflush(stdout);
            return EXIT_SUCCESS;
        }
        printf("Power restart failed on %s\n", path);
    }

    fflush(stdout);
    return EXIT_FAILURE;
}
