// Instance i lands in column band i of the target; SV_InstanceID must not
// include the start instance.
struct VSOut
{
    float4 position : SV_Position;
    nointerpolation uint2 tag : TAG;
};

VSOut main(float2 corner : POSITION, uint data : INSTANCEDATA, uint instance : SV_InstanceID)
{
    VSOut o;
    const float left = -1.0f + 0.5f * instance;
    o.position = float4(left + corner.x * 0.5f, corner.y * 2.0f - 1.0f, 0.5f, 1.0f);
    o.tag = uint2(instance, data);
    return o;
}
