#pragma once
// The wide-float type of the search kernels, chosen at compile time.
//
// FloatNative is the widest path the compiler targets: AVX2 (8 lanes), SSE2 (4 lanes, the
// x86-64 baseline) or NEON (4 lanes); FloatScalar, the one-lane reference, is always
// available, and ORVO_SIMD_SCALAR makes it the native path too. Kernels are templates over
// the wide type, so one binary can run both paths over the same code.

#include "animation/search/kernels/WideFloatAvx2.h"
#include "animation/search/kernels/WideFloatNeon.h"
#include "animation/search/kernels/WideFloatScalar.h"
#include "animation/search/kernels/WideFloatSse2.h"

namespace Orvo::Simd
{

#if defined(ORVO_SIMD_SCALAR)
using FloatNative = FloatScalar;
#elif defined(__AVX2__)
using FloatNative = FloatAvx2;
#elif defined(__SSE2__)
using FloatNative = FloatSse2;
#elif defined(__ARM_NEON)
using FloatNative = FloatNeon;
#else
using FloatNative = FloatScalar;
#endif

// The name of the native path ("avx2", "sse2", "neon" or "scalar"), for logs and reports.
const char* NativePathName();

}  // namespace Orvo::Simd
