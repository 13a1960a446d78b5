/*
 * Reports the compile-time choice of wide type as a string.
 */
#include "animation/search/kernels/WideFloat.h"

namespace Orvo::Simd
{

const char* NativePathName()
{
    return FloatNative::k_name;
}

}  // namespace Orvo::Simd
