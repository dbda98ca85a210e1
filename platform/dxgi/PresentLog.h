// A line per present written to a file as the present happens, so that a
// process outside can count the presents, time a range of them and follow
// the resident memory while the program runs.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform::dxgi {

class PresentLog {
public:
    // Reads CORVADEL_PRESENT_LOG from the environment (see PresentLog.cpp);
    // a log that writes nothing when it is unset or the file cannot be made.
    static PresentLog FromEnvironment();
    PresentLog() = default;
    PresentLog(PresentLog&& other) noexcept;
    PresentLog& operator=(PresentLog&& other) noexcept;
    PresentLog(const PresentLog&) = delete;
    PresentLog& operator=(const PresentLog&) = delete;
    ~PresentLog();

    bool Enabled() const { return m_file >= 0; }
    void Record(uint64_t presentNumber);

private:
    int m_file = -1;
    int m_status = -1; // /proc/self/status, read again at every line
};

// The VmRSS line's value in a /proc/<pid>/status text; -1 when absent.
int64_t ResidentKilobytes(std::string_view status);

} // namespace platform::dxgi
