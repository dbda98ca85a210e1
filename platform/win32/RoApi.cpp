// Windows Runtime initialisation: nothing to start on Linux, but the result
// codes follow Windows so that callers pair RoUninitialize correctly.
#include <roapi.h>

namespace {

constexpr HRESULT kRpcChangedMode = static_cast<HRESULT>(0x80010106L);

thread_local int t_initCount = 0;
thread_local RO_INIT_TYPE t_initType = RO_INIT_SINGLETHREADED;

} // namespace

EXTERN_C HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType) {
    if (t_initCount > 0 && initType != t_initType)
        return kRpcChangedMode;
    t_initType = initType;
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

EXTERN_C void WINAPI RoUninitialize(void) {
    if (t_initCount > 0)
        --t_initCount;
}
