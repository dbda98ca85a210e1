// Byte layouts: a cbuffer behind a root CBV, root constants and a structured
// buffer behind a root SRV at a 4-byte-aligned address; every member is
// copied out as raw bits in declaration order.
cbuffer Packing : register(b0)
{
    float3 Direction;
    float Intensity;
    float2 Size;
    float2 Offset;
    float3 Color;
    float4 Weights[2];
    float Tail;
};

cbuffer Root : register(b1)
{
    uint2 Extent;
    float Scale;
    uint Flags;
    float3 Axis;
};

struct Element
{
    float3 a;
    float b;
    float3 c;
    uint d;
};

StructuredBuffer<Element> Elements : register(t0);
RWByteAddressBuffer Out : register(u0);

void Put(inout uint at, float v) { Out.Store(at, asuint(v)); at += 4; }
void PutU(inout uint at, uint v) { Out.Store(at, v); at += 4; }

[numthreads(1, 1, 1)]
void main()
{
    uint at = 0;
    Put(at, Direction.x); Put(at, Direction.y); Put(at, Direction.z); Put(at, Intensity);
    Put(at, Size.x); Put(at, Size.y); Put(at, Offset.x); Put(at, Offset.y);
    Put(at, Color.x); Put(at, Color.y); Put(at, Color.z);
    Put(at, Weights[0].x); Put(at, Weights[0].w); Put(at, Weights[1].x); Put(at, Weights[1].w);
    Put(at, Tail);
    PutU(at, Extent.x); PutU(at, Extent.y); Put(at, Scale); PutU(at, Flags);
    Put(at, Axis.x); Put(at, Axis.y); Put(at, Axis.z);
    for (uint i = 0; i < 2; ++i) {
        const Element e = Elements[i];
        Put(at, e.a.x); Put(at, e.a.z); Put(at, e.b); Put(at, e.c.x); Put(at, e.c.z); PutU(at, e.d);
    }
}
