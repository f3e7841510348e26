/*
 * Simulated power-control board for the tests.
 *
 *   board_sim PORT MODE REQUEST_LOG
 *
 * Opens PORT (the board's end of a pty pair), prints "ready" on standard
 * output, waits for one 16-byte request, writes it as hex pairs to
 * REQUEST_LOG and then answers as MODE says:
 *
 *   silent       no answer
 *   reply        the 16-byte "ok" reply frame
 *   reply20      the reply frame and 4 more bytes
 *   reply300     the reply frame and 284 more bytes
 *   short15      the first 15 bytes of the reply frame
 *   mismatch17   the reply frame with byte 3 changed, and 1 more byte
 *   lastbyte16   the reply frame with its last byte changed
 *   mismatch300  the reply frame with byte 3 changed, and 284 more bytes
 *
 * Bytes after the sixteenth are their own offset (byte 16 is 0x10 and so
 * on); a changed byte is the reply byte XOR 0xFF. The board then stays
 * connected until it is killed (at most a minute).
 */
#include "power_board_frame.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

typedef struct Answer {
    const char *mode;
    int length;        /* bytes sent; 0 = stay silent */
    int changed_index; /* reply byte that is corrupted, -1 = none */
} Answer;

static const Answer answers[] = {
    { "silent", 0, -1 },
    { "reply", 16, -1 },
    { "reply20", 20, -1 },
    { "reply300", 300, -1 },
    { "short15", 15, -1 },
    { "mismatch17", 17, 3 },
    { "lastbyte16", 16, 15 },
    { "mismatch300", 300, 3 },
};

enum { LIFETIME_SECONDS = 60 };

static const Answer *find_answer(const char *mode)
{
    for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i)
        if (strcmp(answers[i].mode, mode) == 0)
            return &answers[i];
    return NULL;
}

static int open_raw(const char *path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        close(fd);
        return -1;
    }
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

static int read_request(int fd, unsigned char *request)
{
    int have = 0;
    while (have < POWER_BOARD_FRAME_SIZE) {
        const ssize_t n = read(fd, request + have, (size_t)(POWER_BOARD_FRAME_SIZE - have));
        if (n <= 0)
            return -1;
        have += (int)n;
    }
    return 0;
}

static int log_request(const char *log_path, const unsigned char *request)
{
    FILE *log = fopen(log_path, "w");
    if (!log)
        return -1;
    for (int i = 0; i < POWER_BOARD_FRAME_SIZE; ++i)
        fprintf(log, i ? " %02X" : "%02X", request[i]);
    fputc('\n', log);
    return fclose(log);
}

static void send_answer(int fd, const Answer *answer)
{
    unsigned char bytes[300];
    for (int i = 0; i < answer->length; ++i)
        bytes[i] = i < POWER_BOARD_FRAME_SIZE ? power_board_reply_ok.bytes[i] : (unsigned char)i;
    if (answer->changed_index >= 0)
        bytes[answer->changed_index] ^= 0xFF;
    if (answer->length > 0 && write(fd, bytes, (size_t)answer->length) != answer->length)
        perror("board_sim: write");
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: board_sim PORT MODE REQUEST_LOG\n");
        return 2;
    }
    const Answer *answer = find_answer(argv[2]);
    if (!answer) {
        fprintf(stderr, "board_sim: unknown mode %s\n", argv[2]);
        return 2;
    }
    alarm(LIFETIME_SECONDS);

    const int fd = open_raw(argv[1]);
    if (fd < 0) {
        perror("board_sim: open");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    unsigned char request[POWER_BOARD_FRAME_SIZE];
    if (read_request(fd, request) != 0 || log_request(argv[3], request) != 0) {
        perror("board_sim: request");
        return 1;
    }
    send_answer(fd, answer);
    pause();
    return 0;
}
