// One output per render target.
struct Output
{
    float4 t0 : SV_Target0;
    float4 t1 : SV_Target1;
    float4 t2 : SV_Target2;
    float4 t3 : SV_Target3;
    float4 t4 : SV_Target4;
    float4 t5 : SV_Target5;
    float4 t6 : SV_Target6;
    float4 t7 : SV_Target7;
};

Output main(float4 position : SV_Position) 
{
    const float4 p = position * 0.001;
    Output o;
    o.t0 = p;
    o.t1 = p + 1.0;
    o.t2 = p + 2.0;
    o.t3 = p + 3.0;
    o.t4 = p + 4.0;
    o.t5 = p + 5.0;
    o.t6 = p + 6.0;
    o.t7 = p + 7.0;
    return o;
}
