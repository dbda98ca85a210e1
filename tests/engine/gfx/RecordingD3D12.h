// The shared recording device under the name the resource suite still
// includes it by.
#pragma once

#include "tests/support/FakeD3D12.h"

namespace gfxfake = fake;
