/*
 * Starts a real GPU device and builds the common states, the render targets at the chosen size
 * and, when asked, the post effects. It then checks the luma buffer's size at the full render
 * size. The helpers move data between CPU vectors and GPU textures or buffers: colours packed as
 * R11G11B10 into 32-bit texels, and read back as single bytes, 32-bit words or floats. RunPasses
 * records post passes under the post effects root signature and finishes the recorder.
 */
#include "PostChainTestSupport.h"

#include <d3d12.h>

#include "GpuTestDevice.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace postchain {

void GpuEnvironment::SetUp()
{
    gputest::StartDevice();
    ASSERT_NE(Graphics::Device, nullptr);
    CommonStates::Initialize();
    RenderTargets::Initialize(m_Width, m_Height);
    if (m_PostEffects)
        PostEffects::Initialize();
    // Lets the uploads and initialisation work queued by the steps above finish before any test
    // records against these resources.
    Graphics::QueueManager.WaitForAllQueues();
    // The luma buffer's expected size is only known for the full render size, so other sizes skip
    // the check.
    if (m_Width == kRenderWidth && m_Height == kRenderHeight) {
        ASSERT_EQ(RenderTargets::LumaBuffer.GetWidth(), kLumaWidth);
        ASSERT_EQ(RenderTargets::LumaBuffer.GetHeight(), kLumaHeight);
    }
}

void GpuEnvironment::TearDown() { gputest::StopDevice(); }

void UploadTexels(ColorBuffer& texture, const void* texels, uint32_t bytesPerTexel)
{
    // The upload copies without moving the texture into the copy state.
    CommandRecorder& recorder = CommandRecorder::Begin(L"Upload");
    // This list is finished on its own before UploadTexture, so the texture is already in the copy
    // state when the copy runs.
    recorder.Transition(texture, D3D12_RESOURCE_STATE_COPY_DEST);
    recorder.Finish(true);

    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = texels;
    // Rows are tightly packed. For example, a texture 4 texels wide at 4 bytes a texel gives a
    // 16-byte row and a slice of 16 times the height.
    data.RowPitch = LONG_PTR(texture.GetWidth()) * bytesPerTexel;
    data.SlicePitch = data.RowPitch * texture.GetHeight();
    ASSERT_TRUE(CommandRecorder::UploadTexture(texture, 1, &data));
}

void UploadColors(ColorBuffer& texture, const std::vector<Rgb>& colors)
{
    // One colour for each texel, row after row, so the count must equal width times height.
    ASSERT_EQ(colors.size(), size_t(texture.GetWidth()) * texture.GetHeight());
    std::vector<uint32_t> texels(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        texels[i] = PackR11G11B10(colors[i]);
    UploadTexels(texture, texels.data(), 4);
}

std::vector<Rgb> ReadColors(ColorBuffer& texture)
{
    // Each R11G11B10 texel fills 4 bytes; any trailing bytes short of a whole texel are dropped.
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(texture, 4);
    std::vector<Rgb> colors(bytes.size() / 4);
    for (size_t i = 0; i < colors.size(); ++i) {
        uint32_t texel = 0;
        std::memcpy(&texel, bytes.data() + 4 * i, 4);
        colors[i] = UnpackR11G11B10(texel);
    }
    return colors;
}

// One byte for each texel, for single-channel 8-bit targets.
std::vector<uint8_t> ReadBytes(ColorBuffer& texture) { return gputest::ReadBackTexture(texture, 1); }

std::vector<uint32_t> ReadWords(GpuBuffer& buffer)
{
    const std::vector<uint8_t> bytes = gputest::ReadBack(buffer);
    std::vector<uint32_t> words(bytes.size() / 4);
    // Copying the bytes rather than casting keeps alignment and aliasing rules; a trailing partial
    // word is dropped.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<float> ReadFloats(GpuBuffer& buffer)
{
    const std::vector<uint8_t> bytes = gputest::ReadBack(buffer);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

void RunPasses(const std::function<void(ComputeRecorder&)>& passes)
{
    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Post Effects");
    // The root signature is bound before the passes run, because they set root constants and
    // dispatch against it.
    recorder.SetRootSignature(PostEffects::RootSig);
    passes(recorder);
    recorder.Finish(true);
}

} // namespace postchain
