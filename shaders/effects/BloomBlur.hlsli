// The separable 9-tap binomial blur of one 8x8 output tile. The tile and a
// 4-texel apron (16x16 texels from the group's origin - 4) are held as half
// floats, two horizontally adjacent texels per word; the horizontal pass
// turns 16 rows into 16 x 8 plain floats in the same words, the vertical pass
// reads those. The including shader defines float3 ApronValue(int2 texel),
// the value to blur at any texel of the apron, first.

RWTexture2D<float3> Result : register(u0);

groupshared uint g_R[128];
groupshared uint g_G[128];
groupshared uint g_B[128];

// (1, 8, 28, 56, 70, 56, 28, 8, 1) / 256
static const float kWeight0 = 0.2734375;
static const float kWeight1 = 0.21875;
static const float kWeight2 = 0.109375;
static const float kWeight3 = 0.03125;
static const float kWeight4 = 0.00390625;

void Store2Pixels(uint index, float3 left, float3 right)
{
    g_R[index] = f32tof16(left.r) | (f32tof16(right.r) << 16);
    g_G[index] = f32tof16(left.g) | (f32tof16(right.g) << 16);
    g_B[index] = f32tof16(left.b) | (f32tof16(right.b) << 16);
}

void Load2Pixels(uint index, out float3 left, out float3 right)
{
    const uint3 words = uint3(g_R[index], g_G[index], g_B[index]);
    left = f16tof32(words);
    right = f16tof32(words >> 16);
}

void Store1Pixel(uint index, float3 pixel)
{
    g_R[index] = asuint(pixel.r);
    g_G[index] = asuint(pixel.g);
    g_B[index] = asuint(pixel.b);
}

float3 Load1Pixel(uint index)
{
    return asfloat(uint3(g_R[index], g_G[index], g_B[index]));
}

float3 BlurPixels(float3 a, float3 b, float3 c, float3 d, float3 e, float3 f, float3 g, float3 h, float3 i)
{
    return kWeight4 * (a + i) + kWeight3 * (b + h) + kWeight2 * (c + g) + kWeight1 * (d + f) + kWeight0 * e;
}

// Two adjacent outputs of a row from the 10 texels of 5 words.
void BlurHorizontally(uint outIndex, uint leftMostIndex)
{
    float3 s0, s1, s2, s3, s4, s5, s6, s7, s8, s9;
    Load2Pixels(leftMostIndex, s0, s1);
    Load2Pixels(leftMostIndex + 1, s2, s3);
    Load2Pixels(leftMostIndex + 2, s4, s5);
    Load2Pixels(leftMostIndex + 3, s6, s7);
    Load2Pixels(leftMostIndex + 4, s8, s9);
    const float3 left = BlurPixels(s0, s1, s2, s3, s4, s5, s6, s7, s8);
    const float3 right = BlurPixels(s1, s2, s3, s4, s5, s6, s7, s8, s9);

    // The row's other threads still read the words these results go to:
    // every read of the apron ends before the first write.
    GroupMemoryBarrierWithGroupSync();

    Store1Pixel(outIndex, left);
    Store1Pixel(outIndex + 1, right);
}

void BlurVertically(uint2 pixelCoord, uint topMostIndex)
{
    Result[pixelCoord] = BlurPixels(Load1Pixel(topMostIndex), Load1Pixel(topMostIndex + 8),
                                    Load1Pixel(topMostIndex + 16), Load1Pixel(topMostIndex + 24),
                                    Load1Pixel(topMostIndex + 32), Load1Pixel(topMostIndex + 40),
                                    Load1Pixel(topMostIndex + 48), Load1Pixel(topMostIndex + 56),
                                    Load1Pixel(topMostIndex + 64));
}

void StoreApronBlock(uint3 GTid, float3 topLeft, float3 topRight, float3 bottomLeft, float3 bottomRight)
{
    const uint topIndex = GTid.y * 16 + GTid.x; // row 2y, word x
    Store2Pixels(topIndex, topLeft, topRight);
    Store2Pixels(topIndex + 8, bottomLeft, bottomRight);
}

[numthreads(8, 8, 1)]
void main(uint3 Gid : SV_GroupID, uint3 GTid : SV_GroupThreadID, uint3 DTid : SV_DispatchThreadID,
          uint GI : SV_GroupIndex)
{
    // Each thread loads a 2x2 block of the apron.
    const int2 corner = int2(Gid.xy * 8 + GTid.xy * 2) - 4;
    StoreApronBlock(GTid, ApronValue(corner), ApronValue(corner + int2(1, 0)), ApronValue(corner + int2(0, 1)),
                    ApronValue(corner + int2(1, 1)));

    GroupMemoryBarrierWithGroupSync();

    // Four threads a row, two outputs each.
    const uint row = GI >> 2;
    const uint pair = GI & 3;
    BlurHorizontally(row * 8 + pair * 2, row * 8 + pair);

    GroupMemoryBarrierWithGroupSync();

    BlurVertically(DTid.xy, GTid.y * 8 + GTid.x);
}
