// Light records declared as D3D12 packs them (116 bytes: float3, float2 and
// the matrix on 4-byte boundaries), read through structured views that start
// one element in, copied out member by member and written back whole.
struct LightData
{
    float3 pos;
    float radiusSq;
    float3 color;
    uint type;
    float3 coneDir;
    float2 coneAngles;
    row_major float4x4 shadowTextureMatrix;
};

StructuredBuffer<LightData> Lights : register(t0);
StructuredBuffer<float3> Points : register(t1);
RWStructuredBuffer<LightData> Copies : register(u0);
RWByteAddressBuffer Out : register(u1);

void Put(inout uint at, float v) { Out.Store(at, asuint(v)); at += 4; }
void Put3(inout uint at, float3 v) { Put(at, v.x); Put(at, v.y); Put(at, v.z); }

[numthreads(2, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    const LightData light = Lights[id.x];
    uint at = id.x * 80;
    Put3(at, light.pos);
    Put(at, light.radiusSq);
    Put3(at, light.color);
    Out.Store(at, light.type);
    at += 4;
    Put3(at, light.coneDir);
    Put(at, light.coneAngles.x);
    Put(at, light.coneAngles.y);
    const float4 h = mul(float4(Points[id.x], 1.0f), light.shadowTextureMatrix);
    Put(at, h.x); Put(at, h.y); Put(at, h.z); Put(at, h.w);
    Put(at, light.shadowTextureMatrix._m12);
    Put(at, light.shadowTextureMatrix[3].x);
    Copies[id.x] = light;
}
