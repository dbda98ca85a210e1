// Windows Runtime initialisation; platform/win32 keeps a per-thread count.
#pragma once
#include <windows.h>

typedef enum RO_INIT_TYPE { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 } RO_INIT_TYPE;

EXTERN_C HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType);
EXTERN_C void WINAPI RoUninitialize(void);
