// Chunk reductions and running reductions of add, multiply, fmax and fmin.
// The float sums and products run over 32 independent lanes combined by fixed
// trees, the running reductions over blocks of four with local prefixes; the
// orders decide the rounding and are part of the results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel_frame.hpp"

namespace tembrolix {

// Sums and products of one chunk: (true, value) for the float types; for int64
// the flag says whether the exact sum (every partial product) stayed in range.
ReduceResult<float16> add_reduce_float16(const float16* data, std::size_t count);
ReduceResult<float> add_reduce_float32(const float* data, std::size_t count);
ReduceResult<double> add_reduce_float64(const double* data, std::size_t count);
ReduceResult<std::int64_t> add_reduce_int64(const std::int64_t* data, std::size_t count);
ReduceResult<float16> multiply_reduce_float16(const float16* data, std::size_t count);
ReduceResult<float> multiply_reduce_float32(const float* data, std::size_t count);
ReduceResult<double> multiply_reduce_float64(const double* data, std::size_t count);
ReduceResult<std::int64_t> multiply_reduce_int64(const std::int64_t* data, std::size_t count);

// The int64 sum of one run modulo 2^64, without the range test: wrapping
// addition is associative and commutative, so this is the wrapping sum in any
// order and the value add_reduce_int64 gives, whether or not its flag holds.
std::int64_t wrapping_add_reduce_int64(const std::int64_t* data, std::size_t count);
// The same for the product: the product modulo 2^64, the value of the wrapping
// product in any order (multiply_reduce_int64's value whenever its flag holds).
std::int64_t wrapping_multiply_reduce_int64(const std::int64_t* data, std::size_t count);

// The int64 wrapping sum and product and the int64 maximum and minimum of a
// run of any length whose elements lie `step` bytes apart from `data` (any
// step, any alignment), read where they lie: the values of the element by
// element folds (the extrema of an empty run: the int64 minimum, maximum).
std::int64_t wrapping_add_reduce_int64_strided(const char* data, std::intptr_t step, std::size_t count);
std::int64_t wrapping_multiply_reduce_int64_strided(const char* data, std::intptr_t step, std::size_t count);
std::int64_t fmax_reduce_int64_strided(const char* data, std::intptr_t step, std::size_t count);
std::int64_t fmin_reduce_int64_strided(const char* data, std::intptr_t step, std::size_t count);

// The same sums and products of a chunk whose elements lie `step` bytes
// apart from `data` (any step, any alignment), read where they lie, with the
// operations of the contiguous forms in the same order: the same bits.
ReduceResult<float> add_reduce_float32_strided(const char* data, std::intptr_t step, std::size_t count);
ReduceResult<double> add_reduce_float64_strided(const char* data, std::intptr_t step, std::size_t count);
ReduceResult<float> multiply_reduce_float32_strided(const char* data, std::intptr_t step, std::size_t count);
ReduceResult<double> multiply_reduce_float64_strided(const char* data, std::intptr_t step, std::size_t count);

// The sums (products) of the consecutive chunks of chunk_size elements of a
// strided run, the last one possibly shorter: results[k] is what the single
// strided form gives for chunk k. The full chunks are read two at a time.
void add_reduce_float32_strided_chunks(const char* data, std::intptr_t step, std::size_t count, float* sums);
void add_reduce_float64_strided_chunks(const char* data, std::intptr_t step, std::size_t count, double* sums);
void multiply_reduce_float32_strided_chunks(const char* data, std::intptr_t step, std::size_t count,
                                            float* products);
void multiply_reduce_float64_strided_chunks(const char* data, std::intptr_t step, std::size_t count,
                                            double* products);

// Largest (smallest) number of one chunk; NaN when the chunk holds no number.
float16 fmax_reduce_float16(const float16* data, std::size_t count);
float fmax_reduce_float32(const float* data, std::size_t count);
double fmax_reduce_float64(const double* data, std::size_t count);
std::int64_t fmax_reduce_int64(const std::int64_t* data, std::size_t count);
float16 fmin_reduce_float16(const float16* data, std::size_t count);
float fmin_reduce_float32(const float* data, std::size_t count);
double fmin_reduce_float64(const double* data, std::size_t count);
std::int64_t fmin_reduce_int64(const std::int64_t* data, std::size_t count);

// Running reductions: append count results, the first initial op data[0]
// (data[0] alone without an initial value). Always true.
bool add_accumulate_float16(const float16* data, std::size_t count, bool has_initial, float16 initial,
                            OutputVector<float16>& out);
bool add_accumulate_float32(const float* data, std::size_t count, bool has_initial, float initial,
                            OutputVector<float>& out);
bool add_accumulate_float64(const double* data, std::size_t count, bool has_initial, double initial,
                            OutputVector<double>& out);
bool multiply_accumulate_float16(const float16* data, std::size_t count, bool has_initial, float16 initial,
                                 OutputVector<float16>& out);
bool multiply_accumulate_float32(const float* data, std::size_t count, bool has_initial, float initial,
                                 OutputVector<float>& out);
bool multiply_accumulate_float64(const double* data, std::size_t count, bool has_initial, double initial,
                                 OutputVector<double>& out);
bool fmax_accumulate_float16(const float16* data, std::size_t count, bool has_initial, float16 initial,
                             OutputVector<float16>& out);
bool fmax_accumulate_float32(const float* data, std::size_t count, bool has_initial, float initial,
                             OutputVector<float>& out);
bool fmax_accumulate_float64(const double* data, std::size_t count, bool has_initial, double initial,
                             OutputVector<double>& out);
bool fmax_accumulate_int64(const std::int64_t* data, std::size_t count, bool has_initial, std::int64_t initial,
                           OutputVector<std::int64_t>& out);
bool fmin_accumulate_float16(const float16* data, std::size_t count, bool has_initial, float16 initial,
                             OutputVector<float16>& out);
bool fmin_accumulate_float32(const float* data, std::size_t count, bool has_initial, float initial,
                             OutputVector<float>& out);
bool fmin_accumulate_float64(const double* data, std::size_t count, bool has_initial, double initial,
                             OutputVector<double>& out);
bool fmin_accumulate_int64(const std::int64_t* data, std::size_t count, bool has_initial, std::int64_t initial,
                           OutputVector<std::int64_t>& out);

}  // namespace tembrolix
