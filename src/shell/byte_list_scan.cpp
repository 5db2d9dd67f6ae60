#include "shell/byte_list_scan.h"

#include <immintrin.h>

#include <cstdint>

namespace vantrel::shell {
namespace {

// For each comma of a block, the element that ends there is made from the at
// most three digits before it: d1 + 10 d2 + 100 d3, with dk the k-th
// character before the comma. It is no byte when no digit comes before the
// comma, when four do, when it has a leading zero, or when it is above 255.
// No branch depends on the lengths of the elements, which are random in WebP
// data. The same steps on 16 characters (SSE2, every x86-64) and on 32 (AVX2).

struct Digits128 {
  __m128i is;     // 0xFF where the character is a digit
  __m128i value;  // its value, 0 elsewhere
};

Digits128 digits128(const char* at) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i other = _mm_or_si128(_mm_cmplt_epi8(c, _mm_set1_epi8('0')), _mm_cmpgt_epi8(c, _mm_set1_epi8('9')));
  const __m128i is = _mm_xor_si128(other, _mm_set1_epi8(-1));
  return {is, _mm_and_si128(_mm_sub_epi8(c, _mm_set1_epi8('0')), is)};
}

ByteBlocks blocks_sse2(const char* text, const char* next, const char* end, char* out) {
  const char* block = next;
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  while (block - text >= 4 && end - block >= 64) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i commas = _mm_cmpeq_epi8(c, _mm_set1_epi8(','));
    const Digits128 here = digits128(block);
    if (_mm_movemask_epi8(_mm_or_si128(commas, here.is)) != 0xFFFF) break;
    const Digits128 d1 = digits128(block - 1), d2 = digits128(block - 2), d3 = digits128(block - 3),
                    d4 = digits128(block - 4);
    const __m128i m2 = _mm_and_si128(d1.is, d2.is);
    const __m128i m3 = _mm_and_si128(m2, d3.is);
    const __m128i m4 = _mm_and_si128(m3, d4.is);
    const __m128i v2 = _mm_and_si128(d2.value, m2), v3 = _mm_and_si128(d3.value, m3);
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
      auto widen = [&](__m128i v) { return h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
      half[h] = _mm_add_epi16(_mm_add_epi16(widen(d1.value), _mm_mullo_epi16(widen(v2), _mm_set1_epi16(10))),
                              _mm_mullo_epi16(widen(v3), _mm_set1_epi16(100)));
    }
    const __m128i leading_zero =
        _mm_or_si128(_mm_and_si128(_mm_andnot_si128(m3, m2), _mm_cmpeq_epi8(d2.value, zero)),
                     _mm_and_si128(_mm_andnot_si128(m4, m3), _mm_cmpeq_epi8(d3.value, zero)));
    const __m128i above = _mm_packs_epi16(_mm_cmpgt_epi16(half[0], _mm_set1_epi16(255)),
                                          _mm_cmpgt_epi16(half[1], _mm_set1_epi16(255)));
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_andnot_si128(d1.is, ones), m4), _mm_or_si128(leading_zero, above));
    unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(commas));
    if (_mm_movemask_epi8(_mm_and_si128(bad, commas)) != 0) return {next, out, true};
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(half[0], half[1]));
    if (ends) next = block + (31 - __builtin_clz(ends)) + 1;
    for (; ends; ends &= ends - 1) *out++ = static_cast<char>(bytes[__builtin_ctz(ends)]);
    block += 16;
  }
  return {next, out, false};
}

// For each set of commas among eight characters, where their bytes stand:
// the order in which a byte shuffle gathers them to the front.
struct Gather {
  alignas(8) std::uint8_t at[256][8];
};
constexpr Gather make_gather() {
  Gather g{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if (mask & (1u << lane)) g.at[mask][n++] = static_cast<std::uint8_t>(lane);
    for (; n < 8; ++n) g.at[mask][n] = 0x80;  // nothing
  }
  return g;
}
constexpr Gather kGather = make_gather();

struct Digits256 {
  __m256i is;
  __m256i value;
};

__attribute__((target("avx2"))) Digits256 digits256(const char* at) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i other =
      _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8('0'), c), _mm256_cmpgt_epi8(c, _mm256_set1_epi8('9')));
  const __m256i is = _mm256_xor_si256(other, _mm256_set1_epi8(-1));
  return {is, _mm256_and_si256(_mm256_sub_epi8(c, _mm256_set1_epi8('0')), is)};
}

__attribute__((target("avx2"))) ByteBlocks blocks_avx2(const char* text, const char* next, const char* end,
                                                       char* out) {
  const char* block = next;
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
  while (block - text >= 4 && end - block >= 64) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i commas = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(','));
    const Digits256 here = digits256(block);
    if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(commas, here.is))) != 0xFFFFFFFFu) break;
    const Digits256 d1 = digits256(block - 1), d2 = digits256(block - 2), d3 = digits256(block - 3),
                    d4 = digits256(block - 4);
    const __m256i m2 = _mm256_and_si256(d1.is, d2.is);
    const __m256i m3 = _mm256_and_si256(m2, d3.is);
    const __m256i m4 = _mm256_and_si256(m3, d4.is);
    const __m256i v2 = _mm256_and_si256(d2.value, m2), v3 = _mm256_and_si256(d3.value, m3);
    // Unpacking and packing work within each 16-byte lane alike, so the bytes
    // come back in their order.
    const __m256i lo = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi8(d1.value, zero),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(v2, zero), _mm256_set1_epi16(10))),
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(v3, zero), _mm256_set1_epi16(100)));
    const __m256i hi = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpackhi_epi8(d1.value, zero),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(v2, zero), _mm256_set1_epi16(10))),
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(v3, zero), _mm256_set1_epi16(100)));
    const __m256i leading_zero =
        _mm256_or_si256(_mm256_and_si256(_mm256_andnot_si256(m3, m2), _mm256_cmpeq_epi8(d2.value, zero)),
                        _mm256_and_si256(_mm256_andnot_si256(m4, m3), _mm256_cmpeq_epi8(d3.value, zero)));
    const __m256i above = _mm256_packs_epi16(_mm256_cmpgt_epi16(lo, _mm256_set1_epi16(255)),
                                             _mm256_cmpgt_epi16(hi, _mm256_set1_epi16(255)));
    const __m256i bad =
        _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(d1.is, ones), m4), _mm256_or_si256(leading_zero, above));
    unsigned ends = static_cast<unsigned>(_mm256_movemask_epi8(commas));
    if (_mm256_movemask_epi8(_mm256_and_si256(bad, commas)) != 0) return {next, out, true};
    alignas(32) std::uint8_t bytes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm256_packus_epi16(lo, hi));
    if (ends) next = block + (31 - __builtin_clz(ends)) + 1;
    // Eight characters at a time, their bytes gathered and written whole; the
    // room past the last byte is overwritten by the next ones.
    for (int group = 0; group < 4; ++group) {
      const unsigned mask = (ends >> (8 * group)) & 0xFF;
      const __m128i values = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
      const __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGather.at[mask]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(values, order));
      out += __builtin_popcount(mask);
    }
    block += 32;
  }
  return {next, out, false};
}

}  // namespace

bool processor_has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

ByteBlocks read_byte_blocks(const char* text, const char* next, const char* end, char* out, BlockWidth width) {
  return width == BlockWidth::Avx2 ? blocks_avx2(text, next, end, out) : blocks_sse2(text, next, end, out);
}

ByteBlocks read_byte_blocks(const char* text, const char* next, const char* end, char* out) {
  return processor_has_avx2() ? blocks_avx2(text, next, end, out) : blocks_sse2(text, next, end, out);
}

}  // namespace vantrel::shell
