// Headless capture of presented frames as PNG files.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>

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

// Writes an 8-bit RGB PNG whose rows `fillRow` makes one at a time, top to
// bottom, into a buffer of width * 3 bytes; false on failure. A frame never
// needs a second copy of itself in memory.
bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              const std::function<void(uint32_t y, uint8_t* rgb)>& fillRow);

} // namespace platform::dxgi
