// A scripted input state in place of the devices: each Frame call does what
// Input::Update does with the given inputs down.
#pragma once

#include <initializer_list>

#include "engine/framework/Input.h"

namespace FakeInput {

void Reset();
void Frame(std::initializer_list<Input::DigitalInput> down, float deltaT);

} // namespace FakeInput
