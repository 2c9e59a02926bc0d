// The script's character encoding: a script saved in UTF-8 is read as its
// Shift-JIS twin, while every place that shows or looks up a value as the
// user wrote it (picture files, the report, the messages) gets its bytes as
// written. Positions in the script are told as line and column.
#ifndef GAMEPACK_DRIVER_ENCODING_H
#define GAMEPACK_DRIVER_ENCODING_H

#include <cstddef>
#include <string>
#include <vector>

enum class ScriptEncoding {
    Auto,  // UTF-8 with a byte-order mark, or valid UTF-8 with a character beyond ASCII
    Utf8,
    ShiftJis,  // the bytes as they are
};

// The script as read and as written.
struct ScriptSource {
    bool utf8 = false;
    // The Shift-JIS text that is parsed. A character without a Shift-JIS form
    // stands there as one "?".
    std::string read;
    // The file's bytes without a byte-order mark; read itself for Shift-JIS.
    std::string written;
    // For UTF-8: the offset in written of every byte of read, and one more
    // for the end. Empty for Shift-JIS, where the offsets agree.
    std::vector<std::size_t> origin;
    // Offsets in read of the characters without a Shift-JIS form, in order.
    std::vector<std::size_t> badCharacters;
};

// Bytes of the UTF-8 byte-order mark.
constexpr std::size_t UTF8_MARK_SIZE = 3;

// Makes the source of the file's bytes under the given encoding. A UTF-8
// script is converted with Microsoft's code page 932 mapping (convertText);
// an invalid UTF-8 byte counts as a character without a Shift-JIS form. A
// script with a UTF-16 byte-order mark (FF FE or FE FF) is read as the
// UTF-8 script of the same characters, unless Shift-JIS is asked for.
void decodeScript(const std::string &bytes, ScriptEncoding encoding, ScriptSource &source);

// The offset in written of offset at of read.
[[nodiscard]] std::size_t writtenOffset(const ScriptSource &source, std::size_t at);

// The bytes as written of read's bytes from..to.
[[nodiscard]] std::string writtenForm(const ScriptSource &source, std::size_t from, std::size_t to);

// A place in the script: line from 1 (a line ends at LF, CR LF or a lone CR)
// and column from 1, counted in characters of the script's encoding.
struct LineColumn {
    std::size_t line;
    std::size_t column;
};

// The line and column of offset at of read.
[[nodiscard]] LineColumn lineColumn(const ScriptSource &source, std::size_t at);

// The byte count of the character that starts at offset at of text in the
// given encoding (1 for a byte that starts none); at < text.size().
[[nodiscard]] std::size_t characterSize(const std::string &text, std::size_t at, bool utf8);

#endif
