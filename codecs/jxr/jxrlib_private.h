#pragma once
// libjxr's glue header (JXRGlue.h) with the definitions its portable (non-Windows) declarations
// need; private to the library (not installed: its users need no libjxr headers). It defines min
// and max as macros, removed again here; include it after the standard headers all the same,
// since it pulls in the library's own headers.
#ifndef __ANSI__
#define __ANSI__
#endif
#ifndef DISABLE_PERF_MEASUREMENT
#define DISABLE_PERF_MEASUREMENT
#endif
#include <JXRGlue.h>
#undef min
#undef max
