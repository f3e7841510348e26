// A program whose first thread ends while another runs on: the second one
// waits until MARKER exists and then writes FILE. It gives up after two
// minutes, so that a test that fails leaves nothing running for long.
//   lone_thread MARKER FILE
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char *marker = nullptr;
const char *file = nullptr;

void *writeLate(void *)
{
    for (int waited = 0; ::access(marker, F_OK) != 0; ++waited) {
        if (waited == 2400)
            return nullptr;
        ::usleep(50000);
    }
    if (FILE *out = std::fopen(file, "w")) {
        std::fputs("late\n", out);
        std::fclose(out);
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MARKER FILE\n", argv[0]);
        return 2;
    }
    marker = argv[1];
    file = argv[2];
    pthread_t writer;
    if (pthread_create(&writer, nullptr, writeLate, nullptr) != 0)
        return 1;
    // The process lives on in the writer alone.
    pthread_exit(nullptr);
}
