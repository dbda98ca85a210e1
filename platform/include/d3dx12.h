#pragma once
#include <d3d12.h>
#include_next <d3dx12.h>
