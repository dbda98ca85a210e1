// The 256-bin histogram of "Luma Buffer": each group counts a band 16
// columns wide and 384 rows high into shared counters, then adds them into
// the buffer once per bin.
Texture2D<uint> LumaBuf : register(t0);
RWByteAddressBuffer Histogram : register(u0);

static const uint kBandRows = 384;
static const uint kRowsPerThread = kBandRows / 16;

groupshared uint g_TileHistogram[256];

[numthreads(16, 16, 1)]
void main(uint GI : SV_GroupIndex, uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID,
          uint3 DTid : SV_DispatchThreadID)
{
    g_TileHistogram[GI] = 0;

    GroupMemoryBarrierWithGroupSync();

    uint width, height;
    LumaBuf.GetDimensions(width, height);
    // Texels past the buffer's edge would load as 0 and count as black.
    if (DTid.x < width) {
        const uint top = Gid.y * kBandRows + GTid.y;
        for (uint k = 0; k < kRowsPerThread; ++k) {
            const uint y = top + 16 * k;
            if (y < height)
                InterlockedAdd(g_TileHistogram[LumaBuf[uint2(DTid.x, y)]], 1u);
        }
    }

    GroupMemoryBarrierWithGroupSync();

    Histogram.InterlockedAdd(GI * 4, g_TileHistogram[GI]);
}
