#include "effects/PostEffects.h"

#include "effects/PostEffectsInternal.h"
#include "engine/graphics/CommonStates.h"

namespace PostEffects {
namespace {

constexpr uint32_t kExposureElements = 8;

} // namespace

BoolVar HdrEnable("Graphics/HDR/Enable", true);

ShaderRootSignature RootSig;
StructuredBuffer ExposureBuffer;

void Initialize()
{
    RootSig.Reset(4, 2);
    RootSig[kRootConstants].MakeConstants(0, kRootConstantCount);
    RootSig[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kTableSize);
    RootSig[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kTableSize);
    RootSig[kConstantBuffer].MakeConstantBuffer(1);
    RootSig.AddStaticSampler(0, CommonStates::LinearClampSampler);
    RootSig.AddStaticSampler(1, CommonStates::LinearBorderSampler);
    RootSig.Finalize(L"Post Effects");

    InitializeBloomPipelines();
    InitializeExposurePipelines();

    const float e = HdrExposure.GetValue();
    const float initial[kExposureElements] = {e, 1.0f / e, e, 0.0f, -12.0f, 4.0f, 16.0f, 1.0f / 16.0f};
    ExposureBuffer.Create(L"Exposure", kExposureElements, sizeof(float), initial);
}

void Render() {}

void Shutdown()
{
    ExposureBuffer.Destroy();
}

bool LuminanceWrittenThisFrame() { return false; }

} // namespace PostEffects
