// Structured, byte-address and typed buffers in one pass; each thread also
// reads past the end of its views (0 expected) and writes past the end of
// the output (dropped).
struct Record
{
    float3 position;
    uint id;
    float2 scale;
    uint2 flags;
};

StructuredBuffer<Record> Records : register(t0);
ByteAddressBuffer Raw : register(t1);
Buffer<float4> Typed : register(t2);
RWStructuredBuffer<uint4> Out : register(u0);
RWByteAddressBuffer RawOut : register(u1);
RWBuffer<uint> TypedOut : register(u2);

cbuffer Params : register(b0)
{
    uint Count;
    uint Beyond;
};

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const uint i = id.x;
    if (i >= Count)
        return;
    const Record r = Records[i];
    const float4 t = Typed[i];
    const uint raw = Raw.Load(i * 4);
    Out[i] = uint4(asuint(r.position.x + r.position.z), r.id + raw, uint(r.scale.y * 255.0f + t.y * 255.0f),
                   r.flags.x ^ r.flags.y);
    // Out of range: reads give 0, writes are dropped.
    const Record far = Records[i + Beyond];
    RawOut.Store(i * 4, far.id + Raw.Load((i + Beyond) * 4) + uint(Typed[i + Beyond].x * 255.0f) + 1u);
    Out[i + Beyond] = uint4(7, 7, 7, 7);
    TypedOut[i] = raw * 3u;
    TypedOut[i + Beyond] = 9u;
}
