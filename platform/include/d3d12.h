// Direct3D 12 as DirectX-Headers declares it, behind our windows.h;
// implemented over Vulkan in platform/d3d12.
#pragma once
#include <windows.h>
#include_next <d3d12.h>
// __uuidof has no compiler support here: DirectX-Headers supplies the
// interface ids for every interface declared so far.
#include <dxguids/dxguids.h>
