#pragma once
// Building a WSQ stage once per instruction set and picking the build at run time (wavelet.h has
// the choice itself: wsq_simd()). For the codec's own source files only.
//
//   WSQ_BUILDS(name, body, (parameters), (arguments))  defines name_baseline, name_avx2, name_avx512
//   WSQ_DISPATCH(name, (arguments));                    returns the build wsq_simd() names

#include "codec/wsq/wavelet.h"

// One build per instruction set: everything the body calls is inlined into it (flatten), so the
// loops are vectorized for that set. Picked at run time; the baseline runs on any x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WSQ_SIMD_BUILDS 1
#define WSQ_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), flatten))
#define WSQ_AVX2 __attribute__((target("avx2"), flatten))
#endif
#define WSQ_BASELINE __attribute__((flatten))

#define WSQ_BUILDS(name, body, parameters, arguments)                                                              \
    WSQ_BASELINE auto name##_baseline parameters { return body arguments; }                                         \
    WSQ_SIMD_ONLY(WSQ_AVX2 auto name##_avx2 parameters { return body arguments; })                                  \
    WSQ_SIMD_ONLY(WSQ_AVX512 auto name##_avx512 parameters { return body arguments; })

#ifdef WSQ_SIMD_BUILDS
#define WSQ_SIMD_ONLY(...) __VA_ARGS__
#else
#define WSQ_SIMD_ONLY(...)
#endif

#ifdef WSQ_SIMD_BUILDS
#define WSQ_DISPATCH(name, arguments)                                                                              \
    switch (wsq_simd()) {                                                                                          \
    case WsqSimd::avx512: return name##_avx512 arguments;                                                          \
    case WsqSimd::avx2: return name##_avx2 arguments;                                                              \
    case WsqSimd::baseline: break;                                                                                 \
    }                                                                                                              \
    return name##_baseline arguments
#else
#define WSQ_DISPATCH(name, arguments) return name##_baseline arguments
#endif
