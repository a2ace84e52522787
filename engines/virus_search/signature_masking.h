// The two fixed values of the virus ID file's coding, chosen here and used
// everywhere else by name:
//  - the masking addend, added to every literal byte of the compiled
//    signature table and to every byte of data before it is compared, so
//    that neither ever holds a signature in plain form (and the search of
//    main memory cannot find the engine's own table);
//  - the substitution table of scrambled signature lines.
// A file scrambled with one substitution table reads only with the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint8_t kSignatureAddend = 0x6B;  // any value but 0
static_assert(kSignatureAddend != 0, "with 0 the memory search finds the table itself");

constexpr char kSubstitutionTable[17] = "B3E07A5C19F2D846";

// Adds the masking addend to the first `count` bytes.
void maskBytes(std::uint8_t* bytes, std::size_t count);

// The plain character of character `c` at position `k` of a scrambled
// signature line; characters that are not hexadecimal digits stay as they are.
char unscrambleSignatureChar(char c, std::size_t k);
// The scrambled form of a plain signature line of upper-case hexadecimal
// digits (for writing virus ID files); other characters stay as they are.
std::string scrambleSignatureLine(std::string_view plain);
