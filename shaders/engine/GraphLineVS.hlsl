// One vertex per sample of a series, oldest on the left, scaled to the graph.
#include "GraphCommon.hlsli"

StructuredBuffer<float> PerfTimes : register(t0);

GraphVertex main(uint vertexID : SV_VertexID)
{
    const uint count = max(NodeCount, 1);
    const uint sample = (FrameID + 1 + vertexID) % count;
    const float value = PerfTimes[Instance * count + sample];

    GraphVertex output;
    output.Position = float4(vertexID * RcpXScale * 2.0 - 1.0, saturate(value * RcpYScale) * 2.0 - 1.0, 0.0, 1.0);
    output.Color = float4(Color, 1.0);
    return output;
}
