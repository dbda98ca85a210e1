// Register layout of the "Graph Renderer" root signature: the graph's colour
// block at b0, two UAVs from u0 (unused by these shaders), the samples as a
// root SRV at t0 (vertex shader) and three root constants at b1.
#ifndef GRAPH_COMMON_HLSLI
#define GRAPH_COMMON_HLSLI

cbuffer CBGraphColor : register(b0)
{
    float3 Color;
    float RcpXScale; // 1 / the samples shown across the graph
    uint NodeCount;  // samples of one series
    uint FrameID;    // the newest sample
};

cbuffer constants : register(b1)
{
    uint Instance;   // which series of the buffer
    float RcpYScale; // 1 / the value at the top of the graph
    float Opacity;
};

struct GraphVertex
{
    float4 Position : SV_Position;
    float4 Color : COLOR;
};

#endif
