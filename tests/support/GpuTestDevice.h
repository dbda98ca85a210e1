// The device of the engine's GPU tests: the Direct3D 12 layer over lavapipe
// behind Graphics::Device, with its queues, and taken down again with every
// object the engine keeps for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class GpuBuffer;
class GpuResource;

namespace gputest {

// Creates the device and the queues; a fatal test failure when there is no
// device.
void StartDevice();

// StartDevice, then the common states, and the render-target set for a
// display of displayWidth x displayHeight and a native resolution of
// nativeWidth x nativeHeight (by default the display's).
void StartDeviceWithTargets(uint32_t displayWidth, uint32_t displayHeight, uint32_t nativeWidth,
                            uint32_t nativeHeight);
inline void StartDeviceWithTargets(uint32_t width, uint32_t height)
{
    StartDeviceWithTargets(width, height, width, height);
}

// Waits for the queues and takes the device down as the program does
// (Graphics::Shutdown: every module's objects, the queues, then the device),
// and expects no validation message. Does nothing without a device.
void StopDevice();

// Copies a buffer into CPU-readable memory through a direct recorder and
// returns its bytes; the buffer is left in GENERIC_READ.
std::vector<uint8_t> ReadBack(GpuBuffer& buffer);

// Copies one subresource of a texture (by default the top level of a 2-D
// one) into CPU memory, one row of packed texels after another; the texture
// is left in COPY_SOURCE.
std::vector<uint8_t> ReadBackTexture(GpuResource& texture, uint32_t bytesPerTexel, uint32_t subresource = 0);

// Copies one subresource (a mip of a slice) into CPU memory, one row of
// texels or of compressed blocks after another; left in COPY_SOURCE.
std::vector<uint8_t> ReadBackSubresource(GpuResource& texture, uint32_t subresource);

// A test on the device that StartDevice made, which must be there: once the
// queues are idle, it fails on any validation message that came while it ran.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t m_MessagesBefore = 0;
};

} // namespace gputest
