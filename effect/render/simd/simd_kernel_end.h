// Ends the target region simd_kernel_begin.h started.
#if defined(QUIVERA_SIMD_TARGET)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
