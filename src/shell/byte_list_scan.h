// Reading a long JSON list of bytes as the program's writers write it
// ("82,73,70,70,..."), many characters at a time: the hot loop of lifting a
// WebP file out of an answer's text. GTK-free; tested through the answer body.
#pragma once

namespace vantrel::shell {

struct ByteBlocks {
  const char* next;  // the first character of the element not yet read
  char* out;         // past the last byte written
  bool refused;      // an element that is no byte 0..255 in JSON form was met
};

// Reads whole blocks of characters from `next`, an element's first character,
// for as long as a block holds only digits and commas, writing one byte for
// each element that a comma ends. Reads the four characters before `next` and
// stops where fewer than 64 characters are left, so that `text` must start at
// least four before `next`; `out` has room for half the characters read.
ByteBlocks read_byte_blocks(const char* text, const char* next, const char* end, char* out);

// The same with blocks of the width asked for: 16 characters run on every
// x86-64, 32 need AVX2 (which read_byte_blocks uses where the processor has it).
enum class BlockWidth { Sse2, Avx2 };
ByteBlocks read_byte_blocks(const char* text, const char* next, const char* end, char* out, BlockWidth width);
bool processor_has_avx2();

}  // namespace vantrel::shell
