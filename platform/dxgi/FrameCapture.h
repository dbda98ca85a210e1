// Headless capture of presented frames as PNG files.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform::dxgi {

class FrameCapture {
public:
    // Reads CORVADEL_CAPTURE_DIR and CORVADEL_CAPTURE_FRAMES from the
    // environment (see FrameCapture.cpp).
    static FrameCapture FromEnvironment();

    bool Wants(uint64_t presentNumber) const { return !m_dir.empty() && m_frames.count(presentNumber); }
    bool Any() const { return !m_dir.empty() && !m_frames.empty(); }
    // "<dir>/frame-<number, 5 digits>.png"
    std::string PathFor(uint64_t presentNumber) const;

private:
    std::string m_dir;
    std::set<uint64_t> m_frames;
};

// Writes 8-bit RGB pixels (rows of width * 3 bytes) as a PNG; false on
// failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

} // namespace platform::dxgi
