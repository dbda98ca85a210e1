#include "dxgi/PresentLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform::dxgi {

// Present log knob, read by the swap chain when it is created:
//   CORVADEL_PRESENT_LOG=<file>  truncated, then one line per present of
//                                that swap chain:
//                                "<present number> <steady clock ns> <VmRSS kB>"
// The line is written when Present is called, before the frame is handed on,
// with one write so that a reader never sees half a line.
PresentLog PresentLog::FromEnvironment()
{
    PresentLog log;
    const char* path = std::getenv("CORVADEL_PRESENT_LOG");
    if (!path || !*path)
        return log;
    log.m_file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log.m_file < 0)
        std::fprintf(stderr, "DXGI: cannot write the present log %s\n", path);
    log.m_status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    return log;
}

PresentLog::PresentLog(PresentLog&& other) noexcept
    : m_file(std::exchange(other.m_file, -1)), m_status(std::exchange(other.m_status, -1))
{
}

PresentLog& PresentLog::operator=(PresentLog&& other) noexcept
{
    std::swap(m_file, other.m_file);
    std::swap(m_status, other.m_status);
    return *this;
}

PresentLog::~PresentLog()
{
    if (m_file >= 0)
        ::close(m_file);
    if (m_status >= 0)
        ::close(m_status);
}

int64_t ResidentKilobytes(std::string_view status)
{
    constexpr std::string_view kKey = "\nVmRSS:";
    size_t at = status.find(kKey);
    if (at == std::string_view::npos)
        return -1;
    status.remove_prefix(at + kKey.size());
    while (!status.empty() && (status.front() == ' ' || status.front() == '\t'))
        status.remove_prefix(1);
    int64_t kb = 0;
    size_t digits = 0;
    for (; digits < status.size() && status[digits] >= '0' && status[digits] <= '9'; ++digits)
        kb = kb * 10 + (status[digits] - '0');
    return digits ? kb : -1;
}

void PresentLog::Record(uint64_t presentNumber)
{
    if (m_file < 0)
        return;
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // A proc file is generated afresh by every read from its start; the
    // buffer is on the stack so that the log itself allocates nothing.
    char status[4096];
    ssize_t size = m_status >= 0 ? ::pread(m_status, status, sizeof(status), 0) : -1;
    const int64_t rss = ResidentKilobytes(std::string_view(status, size > 0 ? size_t(size) : 0));
    char line[96];
    int length = std::snprintf(line, sizeof(line), "%llu %lld %lld\n", static_cast<unsigned long long>(presentNumber),
                               static_cast<long long>(ns), static_cast<long long>(rss));
    if (::write(m_file, line, size_t(length)) != length) {
        std::fprintf(stderr, "DXGI: the present log could not be written; it stops\n");
        ::close(m_file);
        m_file = -1;
    }
}

} // namespace platform::dxgi
