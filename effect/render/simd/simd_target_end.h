// Ends the target region a simd_target_begin_<level>.h started.
#if defined(QUIVERA_SIMD_TARGET_NONE)
#undef QUIVERA_SIMD_TARGET_NONE
#elif defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
