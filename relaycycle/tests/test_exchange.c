/*
 * tty_restart_power against real pty pairs answered by board_sim.
 *
 *   test_exchange BOARD_SIM fast|timeout
 *
 * "timeout" holds the one case that waits out the 5 s reply time-out, so
 * ctest can run it beside the fast cases.
 */
#include "check.h"
#include "pty_board.h"
#include "tty_restart_power.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* The request frame in the hex-pair form that board_sim logs; each case compares it with what the
   board received. */
#define REQUEST_HEX "55 00 07 00 00 00 00 00 00 00 00 00 19 16 90 84"
/* The reply frame with byte 3 XORed with 0xFF, as print_mismatch formats it, with a space after
   every byte. */
#define REPLY_BYTE3_CHANGED_HEX "55 00 07 FD 6F 6B 00 00 00 00 00 00 B4 02 31 70 "

/* Captured text is cut at size - 1 bytes: 2047 for standard output and 511 for standard error. */
typedef struct Outcome {
    bool result;
    char out[2048];
    char err[512];
} Outcome;

static const char *board_sim;

static void read_capture(FILE *file, char *text, size_t size)
{
    /* Writing left the position at the end, so the file is rewound before reading; the temporary
       file is closed here. */
    rewind(file);
    const size_t n = fread(text, 1, size - 1, file);
    text[n] = '\0';
    fclose(file);
}

/* Runs the exchange with standard output and error captured. */
static Outcome exchange(const char *path, int baud)
{
    Outcome outcome;
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    /* Flushing before the redirect keeps earlier buffered text out of the capture, and flushing
       after it makes sure the exchange's own output reaches the temporary files before the streams
       are restored. */
    fflush(stdout);
    fflush(stderr);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);

    outcome.result = tty_restart_power(path, baud);

    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    read_capture(out, outcome.out, sizeof outcome.out);
    read_capture(err, outcome.err, sizeof outcome.err);
    return outcome;
}

static void header_line(char *text, size_t size, const char *path, int baud)
{
    snprintf(text, size, "tty_restart_power: %s baud=%d\n", path, baud);
}

/* What the exchange prints for 300 bytes that fail the comparison: the first 256 only. */
static const char *mismatch_of_256(void)
{
    /* Static storage, so the returned text outlives the call. Its size is 19 bytes of heading, 256
       bytes times 3 characters, and a newline, which is 788 characters and fits in 1024. Bytes 16
       to 255 are their own offsets, as board_sim sends them. */
    static char text[1024];
    int used = snprintf(text, sizeof text, "tty read mismatch:\n%s", REPLY_BYTE3_CHANGED_HEX);
    for (int i = 16; i < 256; ++i)
        used += snprintf(text + used, sizeof text - (size_t)used, "%02X ", i);
    snprintf(text + used, sizeof text - (size_t)used, "\n");
    return text;
}

typedef struct BoardCase {
    const char *mode;
    bool accepted;
    const char *tail; /* printed after the opening line */
} BoardCase;

static void run_board_case(const BoardCase *c)
{
    PtyBoard line;
    if (!pty_board_start(&line, board_sim, c->mode)) {
        check(false, c->mode, "socat or board_sim did not start");
        return;
    }
    const Outcome outcome = exchange(line.port, 9600);
    char expected[2048], request[128];
    header_line(expected, sizeof expected, line.port, 9600);
    /* The expected text is the opening line followed by the case's tail, kept within 2048 bytes. */
    strncat(expected, c->tail, sizeof expected - strlen(expected) - 1);

    check(outcome.result == c->accepted, c->mode, c->accepted ? "reply not accepted" : "reply accepted");
    check_text(outcome.out, expected, c->mode, "standard output");
    check_text(outcome.err, "", c->mode, "standard error");
    /* Every case also checks that the request frame arrived unchanged, whatever the board answers. */
    check_text(pty_board_request(&line, request, sizeof request), REQUEST_HEX, c->mode, "request the board received");
    pty_board_stop(&line);
}

static void test_board_answers(void)
{
    /* reply20 and reply300 pass because only the first 16 bytes are compared, and the 256-byte
       read limits reply300 to 256 bytes. short15 fails on length. mismatch17 dumps all 17 bytes,
       the extra one being 0x10. */
    const BoardCase cases[] = {
        { "reply", true, "" },
        { "reply20", true, "" },
        { "reply300", true, "" },
        { "short15", false, "read len < 16\n" },
        { "mismatch17", false, "tty read mismatch:\n" REPLY_BYTE3_CHANGED_HEX "10 \n" },
        { "lastbyte16", false, "tty read mismatch:\n55 00 07 02 6F 6B 00 00 00 00 00 00 B4 02 31 8F \n" },
        { "mismatch300", false, mismatch_of_256() },
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        run_board_case(&cases[i]);
}

/* Leaves the port cooked, 7E2, hardware flow control, so every setting the exchange makes shows. */
static void spoil_port_settings(const char *path)
{
    /* Sets the opposite of every setting configure_port makes: cooked mode, 7 data bits, odd
       parity, two stop bits, RTS/CTS and 1200 baud. Any setting the exchange left alone therefore
       fails a check below. */
    const int fd = open(path, O_RDWR | O_NOCTTY);
    struct termios tio;
    tcgetattr(fd, &tio);
    tio.c_iflag |= ICRNL | IXON;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_cflag = (tio.c_cflag & ~(tcflag_t)(CSIZE | CLOCAL)) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    cfsetspeed(&tio, B1200);
    tcsetattr(fd, TCSANOW, &tio);
    close(fd);
}

static struct termios port_settings(const char *path)
{
    struct termios tio;
    memset(&tio, 0, sizeof tio);
    const int fd = open(path, O_RDWR | O_NOCTTY);
    tcgetattr(fd, &tio);
    close(fd);
    return tio;
}

static void test_port_settings(void)
{
    /* 12345 is not in tty_speed_for_baud's switch, so B9600 is expected. */
    const struct { int baud; speed_t speed; const char *name; } cases[] = {
        { 9600, B9600, "9600 baud" },     { 19200, B19200, "19200 baud" },
        { 38400, B38400, "38400 baud" },  { 57600, B57600, "57600 baud" },
        { 115200, B115200, "115200 baud" }, { 12345, B9600, "unknown rate 12345" },
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        PtyBoard line;
        if (!pty_board_start(&line, board_sim, "reply")) {
            check(false, cases[i].name, "socat or board_sim did not start");
            continue;
        }
        spoil_port_settings(line.port);
        const Outcome outcome = exchange(line.port, cases[i].baud);
        /* Read after the exchange has closed the port, so the checks see the settings left on the
           pty. */
        const struct termios tio = port_settings(line.port);
        const tcflag_t cleared = CSTOPB | PARENB | PARODD | CRTSCTS;
        const tcflag_t set = CREAD | CLOCAL;

        check(outcome.result, cases[i].name, "reply not accepted");
        check(cfgetospeed(&tio) == cases[i].speed && cfgetispeed(&tio) == cases[i].speed, cases[i].name,
              "port speed");
        check((tio.c_cflag & CSIZE) == CS8 && (tio.c_cflag & cleared) == 0 && (tio.c_cflag & set) == set,
              cases[i].name, "control flags not 8N1, receiver on, modem lines ignored");
        check(tio.c_iflag == 0 && tio.c_oflag == 0 && tio.c_lflag == 0, cases[i].name,
              "input, output or local flags left set");
        check(tio.c_cc[VMIN] == 0 && tio.c_cc[VTIME] == 0, cases[i].name, "VMIN/VTIME");
        pty_board_stop(&line);
    }
}

static void test_port_errors(void)
{
    char dir[] = "/tmp/relaycycle-test-XXXXXX";
    if (!mkdtemp(dir)) {
        check(false, "port errors", "no temporary directory");
        return;
    }
    char missing[64], plain_file[64], expected[160];
    snprintf(missing, sizeof missing, "%s/ttyACM9", dir);
    snprintf(plain_file, sizeof plain_file, "%s/not-a-tty", dir);
    /* Creates an empty regular file, which opens but rejects terminal calls. */
    close(open(plain_file, O_CREAT | O_WRONLY, 0600));

    Outcome outcome = exchange(missing, 9600);
    header_line(expected, sizeof expected, missing, 9600);
    check(!outcome.result, "missing port", "reported success");
    check_text(outcome.out, expected, "missing port", "standard output");
    /* The expected text is perror's form, "name: message", for the errno that the failing call
       set. */
    check_text(outcome.err, "open: No such file or directory\n", "missing port", "standard error");

    outcome = exchange(plain_file, 9600);
    header_line(expected, sizeof expected, plain_file, 9600);
    struct stat st;
    check(!outcome.result, "not a terminal", "reported success");
    check_text(outcome.out, expected, "not a terminal", "standard output");
    check_text(outcome.err, "tcgetattr: Inappropriate ioctl for device\n", "not a terminal", "standard error");
    /* A size of 0 shows that configure_port failed before the request was written. */
    check(stat(plain_file, &st) == 0 && st.st_size == 0, "not a terminal", "request written to a non-terminal");

    unlink(plain_file);
    rmdir(dir);
}

static double seconds_since(const struct timespec *start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* The nanosecond difference may be negative, and the second difference makes up for it. For
       example, from 1.9 s to 2.1 s gives 1 + (-0.8) = 0.2 s. */
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

static void test_silent_board(void)
{
    PtyBoard line;
    if (!pty_board_start(&line, board_sim, "silent")) {
        check(false, "silent", "socat or board_sim did not start");
        return;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const Outcome outcome = exchange(line.port, 9600);
    const double waited = seconds_since(&start);
    char expected[160], request[128];
    header_line(expected, sizeof expected, line.port, 9600);
    strcat(expected, "timeout\n");

    check(!outcome.result, "silent", "reported success");
    check_text(outcome.out, expected, "silent", "standard output");
    /* Only a lower bound is checked, 0.1 s under the 5 s time-out. */
    check(waited >= 4.9, "silent", "gave up before the 5 s time-out");
    check_text(pty_board_request(&line, request, sizeof request), REQUEST_HEX, "silent", "request the board received");
    pty_board_stop(&line);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: test_exchange BOARD_SIM fast|timeout\n");
        return 2;
    }
    board_sim = argv[1];
    /* Any second argument other than "timeout" runs the fast cases. */
    if (strcmp(argv[2], "timeout") == 0) {
        test_silent_board();
    } else {
        test_board_answers();
        test_port_settings();
        test_port_errors();
    }
    return check_summary();
}
