#include "filecontents.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr std::size_t HugePage = 2 * 1024 * 1024;

} // namespace

FileContents::~FileContents()
{
    release();
}

bool FileContents::load(int fd, std::size_t size)
{
    release();
    if (size == 0)
        return true;
    if (!map(size))
        return false;
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::read(fd, m_data + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            release();
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    m_size = size;
    return true;
}

bool FileContents::map(std::size_t size)
{
    if (size > SIZE_MAX - 2 * HugePage)
        return false;
    const std::size_t length = (size + HugePage - 1) / HugePage * HugePage;
    // One huge page more than needed, so that a 2 MiB boundary lies within
    // its first page; what lies before that boundary and after the block is
    // given back at once.
    void *area = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    ::munmap(reinterpret_cast<void *>(aligned + length), HugePage - (aligned - start));
    m_data = reinterpret_cast<uint8_t *>(aligned);
    m_mapped = length;
    // Only advice: without huge pages the block still works, page by page.
    ::madvise(m_data, m_mapped, MADV_HUGEPAGE);
    return true;
}

void FileContents::release()
{
    if (m_data)
        ::munmap(m_data, m_mapped);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
