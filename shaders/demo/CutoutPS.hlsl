// Cut-out materials in the depth and shadow passes: texels of the diffuse map
// whose alpha is below one half are holes.
#include "SceneLighting.hlsli"

void main(DepthVSOutput input)
{
    if (texDiffuse.Sample(sampler0, input.texCoord).a < 0.5)
        discard;
}
