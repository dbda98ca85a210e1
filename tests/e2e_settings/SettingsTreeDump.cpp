// Writes the settings tree of the program's code, every setting at its
// default, the way "Save Settings" does: engineTuning.txt in the working
// directory. The end-to-end test plans its key presses from it before the
// program has saved anything.
#include "engine/framework/EngineTuning.h"

int main()
{
    EngineTuning::Initialize();
    EngineTuning::SaveSettings();
    return 0;
}
