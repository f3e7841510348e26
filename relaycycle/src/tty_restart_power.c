/*
 * Performs one request and reply exchange with the power board. The port is opened and made raw
 * 8N1 at the chosen speed, and then the fixed request frame is written. The code then waits up to
 * five seconds for the first reply byte, pauses briefly, and reads up to 256 bytes in one call.
 * Only the first 16 bytes are compared with the ok frame: extra bytes are ignored, fewer bytes
 * fail, and a mismatch dumps every byte read.
 */
#include "tty_restart_power.h"

#include "power_board_frame.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

enum {
    REPLY_TIMEOUT_SECONDS = 5,
    SETTLE_MICROSECONDS = 50000, /* lets the rest of the reply arrive after its first byte */
    RECEIVE_BUFFER_SIZE = 256,
};

/* Terminal speed for a baud rate; rates the board does not use fall back to 9600. */
static speed_t tty_speed_for_baud(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

/* Raw 8N1 without flow control at the given speed, returning after each read at once. */
static bool configure_port(int fd, int baud)
{
    struct termios tio;
    memset(&tio, 0, sizeof tio);
    if (tcgetattr(fd, &tio) != 0) {
        perror("tcgetattr");
        return false;
    }

    const speed_t speed = tty_speed_for_baud(baud);
    cfsetospeed(&tio, speed);
    cfsetispeed(&tio, speed);

    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~(tcflag_t)(CSTOPB | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    /* With VMIN and VTIME at 0, read returns at once with whatever is buffered, even nothing,
       which is why wait_readable and the settle pause come before the read. */
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VMIN] = 0;

    /* Drops stale input before the request, so an earlier reply cannot be taken for this one. */
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        perror("tcsetattr");
        return false;
    }
    return true;
}

static bool wait_readable(int fd)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval timeout = { .tv_sec = REPLY_TIMEOUT_SECONDS, .tv_usec = 0 };
    /* select returns 0 on time-out and -1 on error, and both count as not readable. */
    return select(fd + 1, &readable, NULL, NULL, &timeout) > 0;
}

static void print_mismatch(const unsigned char *received, ssize_t length)
{
    puts("tty read mismatch:");
    for (ssize_t i = 0; i < length; ++i)
        printf("%02X ", received[i]);
    putchar('\n');
}

bool tty_restart_power(const char *path, int baud)
{
    printf("tty_restart_power: %s baud=%d\n", path, baud);

    const int fd = open(path, O_RDWR | O_NOCTTY | O_SYNC);
    if (fd < 0) {
        perror("open");
        return false;
    }

    if (!configure_port(fd, baud)) {
        close(fd);
        return false;
    }

    const ssize_t written = write(fd, power_board_request.bytes, POWER_BOARD_FRAME_SIZE);
    if (written != POWER_BOARD_FRAME_SIZE) {
        perror("write");
        close(fd);
        return false;
    }

    if (!wait_readable(fd)) {
        puts("timeout");
        close(fd);
        return false;
    }

    /* At 9600 baud one byte takes about 1.04 ms, so 16 bytes take about 17 ms. Without this 50 ms
       pause the non-blocking read could return only the first bytes of the reply. */
    usleep(SETTLE_MICROSECONDS);
    unsigned char received[RECEIVE_BUFFER_SIZE];
    const ssize_t length = read(fd, received, sizeof received);
    close(fd);

    /* A failed read (-1) also ends here. */
    if (length < POWER_BOARD_FRAME_SIZE) {
        puts("read len < 16");
        return false;
    }
    if (memcmp(received, power_board_reply_ok.bytes, POWER_BOARD_FRAME_SIZE) == 0)
        return true;

    print_mismatch(received, length);
    return false;
}
