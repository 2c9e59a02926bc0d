// The builder's messages, each one upper-case line naming what it is about.
#ifndef GAMEPACK_DRIVER_MESSAGES_H
#define GAMEPACK_DRIVER_MESSAGES_H

constexpr const char MSG_CANNOT_OPEN[] = "CANNOT OPEN (%s)\n";
constexpr const char MSG_TOO_LARGE[] = "TOO LARGE (%s)\n";
constexpr const char MSG_CANNOT_WRITE[] = "CANNOT WRITE (%s)\n";
constexpr const char MSG_TOO_MANY_TEXTS[] = "TOO MANY TEXTS (%s)\n";
constexpr const char MSG_TOO_MANY_FACES[] = "TOO MANY FACES (%s)\n";
constexpr const char MSG_TOO_MANY_GRAPHICS[] = "TOO MANY GRAPHICS (%s)\n";
constexpr const char MSG_TOO_MANY_RECORDS[] = "TOO MANY RECORDS (%s)\n";
constexpr const char MSG_TOO_MANY_CHARACTERS[] = "TOO MANY CHARACTERS (%s)\n";
constexpr const char MSG_TOO_LONG[] = "TOO LONG (%s)\n";
constexpr const char MSG_IMAGE_TOO_LARGE[] = "IMAGE TOO LARGE (%s)\n";
constexpr const char MSG_TOO_MANY_CHUNKS[] = "TOO MANY CHUNKS (%s)\n";
constexpr const char MSG_BAD_SIZE[] = "BAD SIZE (%s)\n";
constexpr const char MSG_BAD_CHARACTER[] = "BAD CHARACTER (%s)\n";
constexpr const char MSG_VALUE_COUNT[] = "BAD VALUE COUNT (%s)\n";
constexpr const char MSG_WARNINGS_ARE_ERRORS[] = "WARNINGS TREATED AS ERRORS (%s)\n";

// The causes: what the line ahead of a message says is wrong, each a phrase
// that the place and the role of a value lead into.

// Why a file is not there or cannot be opened.
constexpr const char CAUSE_NO_SUCH_FILE[] = "no such file";
constexpr const char CAUSE_PERMISSION_DENIED[] = "permission denied";
constexpr const char CAUSE_PATH_NOT_FOLDER[] = "no such file (a part of its path is no folder)";
constexpr const char CAUSE_CANNOT_OPEN_FILE[] = "cannot be opened: %s";
constexpr const char CAUSE_CANNOT_READ_FILE[] = "cannot be read: %s";

// The script's file: "the script" and the cause.
constexpr const char CAUSE_SCRIPT[] = "the script %s";
constexpr const char CAUSE_SCRIPT_NOT_REGULAR[] = "cannot be read: it is not a regular file";
constexpr const char CAUSE_SCRIPT_FOLDER[] = "cannot be read: it is a folder";
// Its bytes on disk, and the limit in characters.
constexpr const char CAUSE_SCRIPT_BYTES[] =
    "holds %lld bytes, and a script holds at most %zu characters, comments and blanks included";
// Its characters once read, and the limit.
constexpr const char CAUSE_SCRIPT_CHARACTERS[] =
    "the script holds %zu characters, and a script holds at most %zu, comments and blanks included";
constexpr const char CAUSE_SCRIPT_SHIFT_JIS_CHARACTERS[] = "the script holds %zu characters in its Shift-JIS "
                                                           "form, and a script holds at most %zu, comments "
                                                           "and blanks included";

// A face or graphic picture: what its file is, and why it did not load.
constexpr const char CAUSE_EMPTY_SLOT[] = "the slot is empty, so it names no file";
constexpr const char CAUSE_FOLDER_DENIED[] = "permission denied on its folder";
constexpr const char CAUSE_OTHER_CASE[] = "no such file, but there is '%s' (names differ in case)";
constexpr const char CAUSE_NOT_REGULAR[] = "not a regular file but %s";
constexpr const char KIND_FOLDER[] = "a folder";
constexpr const char KIND_FIFO[] = "a FIFO";
constexpr const char KIND_SOCKET[] = "a socket";
constexpr const char KIND_DEVICE[] = "a device";
constexpr const char KIND_OTHER[] = "no regular file";
constexpr const char CAUSE_EMPTY_FILE[] = "an empty file";
constexpr const char CAUSE_NO_MEMORY[] = "too large for the memory at hand";
constexpr const char CAUSE_WORK_MEMORY[] = "%s: it needs more work memory than the image library allows";
constexpr const char CAUSE_UNKNOWN_FORMAT[] = "not a picture in a format the image library reads (%s)";
// The article and the format, then the library's reason.
constexpr const char CAUSE_FORMAT_NOT_READ[] = "%s%s picture, a format the image library does not read (%s)";
// What the file is, then (with a reason) why the library refused it.
constexpr const char CAUSE_NOT_READ[] = "%s that the image library could not read";
constexpr const char CAUSE_NOT_READ_BECAUSE[] = "%s that the image library could not read: %s";
constexpr const char KIND_FILE[] = "a file";
constexpr const char KIND_FORMAT_FILE[] = "%s%s file";
// A BMP, by the layout its header names.
constexpr const char BMP_CUT_SHORT[] = "a BMP";
constexpr const char BMP_OS2V1[] = "a BMP with an OS/2 1.x header";
constexpr const char BMP_OS2V2[] = "a BMP with an OS/2 2.x header";
constexpr const char BMP_RLE8[] = "a run-length (RLE8) BMP";
constexpr const char BMP_RLE4[] = "a run-length (RLE4) BMP";
constexpr const char BMP_HOLDS_JPEG[] = "a BMP holding a JPEG";
constexpr const char BMP_HOLDS_PNG[] = "a BMP holding a PNG";
constexpr const char BMP_CMYK[] = "a CMYK BMP";
constexpr const char BMP_PLAIN[] = "a BMP of %d bits per pixel";
// The sizes a picture must have: its width and the widest face, the groups.
constexpr const char CAUSE_FACE_WIDTH[] =
    "is %d pixels wide, and a face is at most %d (%d groups of 6 columns)";
// Its width and height, its rows at the device's width, and the most rows.
constexpr const char CAUSE_GRAPHIC_SIZE[] =
    "is %d by %d pixels, %lld rows once scaled to %d wide, and a graphic has 1 to %d rows";
// Its width and height, the bytes its rows decode to, and the library's limit.
constexpr const char CAUSE_PAST_DECODE_LIMIT[] =
    "is %llu by %llu pixels, whose rows would decode to %llu bytes, and the image library decodes at most "
    "%llu bytes of rows";
constexpr const char CAUSE_PAST_DECODE_LIMIT_64[] =
    "is %llu by %llu pixels, whose rows would decode to more bytes than 64 bits count, and the image library "
    "decodes at most %llu bytes of rows";
constexpr const char CAUSE_FACE_NO_ROOM[] =
    "does not fit: its pattern needs more than the %zu bytes left of the "
    "device's %zu";

// The outputs: an -o base that names no file, and why an output cannot be
// written ("cannot write", what it is, its path, why).
constexpr const char CAUSE_OUTPUT_BASE[] =
    "the output base '%s' names no file of its own: its last component is empty, '.' or '..'";
constexpr const char CAUSE_CANNOT_WRITE[] = "cannot write %s '%s': %s";
constexpr const char OUTPUT_LISTING[] = "the listing";
constexpr const char OUTPUT_HEX[] = "the HEX file";
constexpr const char OUTPUT_LOG[] = "the log";
constexpr const char OUTPUT_DEPFILE[] = "the dependency file";
constexpr const char CAUSE_OUTPUT_IS_INPUT[] = "it is a file this build reads";
constexpr const char CAUSE_OUTPUT_NOT_WRITABLE[] = "it is no regular file, or may not be written";
constexpr const char CAUSE_OUTPUT_HELD_OPEN[] = "another program holds it open, so it cannot be replaced";
constexpr const char CAUSE_OUTPUT_TAKEN[] = "it is where %s goes";
constexpr const char CAUSE_NO_LOCK[] = "its lock cannot be taken: %s";
constexpr const char CAUSE_LOCK_HELD[] = "another build holds it";
constexpr const char CAUSE_NO_TEMPORARY[] = "its temporary file cannot be made";
constexpr const char CAUSE_NOT_WRITTEN_WHOLE[] = "it cannot be written whole";
constexpr const char CAUSE_NOT_PLACED[] = "it cannot be put in place";
// Said once, on standard error alone, when another build has held the
// base's lock for a second: the base as written, then the lock's path.
constexpr const char WAITING_FOR_LOCK[] = "gamepack: waiting for another build of %s (its lock %s)\n";

// The slot a value fills, by its part: the slot's name, and in a record its
// number in the script and the number it holds.
constexpr const char ROLE_HEAD[] = "head, %s";
constexpr const char ROLE_END[] = "end, %s";
constexpr const char ROLE_RECORD[] = "record %d, %s";
constexpr const char ROLE_NUMBERED_RECORD[] = "record %d (number %d), %s";
// A value's line and column, in a phrase.
constexpr const char PLACE_IN_SCRIPT[] = "line %zu, column %zu";

// A value's error: its role, then what is wrong.
constexpr const char CAUSE_AT_ROLE[] = "%s: %s";

// The notes on a slip that put a value in the wrong slot: what the value
// is, then the slip.
constexpr const char NOTE_ENDS_BEFORE[] = "the script ends before this value; %s";
constexpr const char NOTE_END_MISSING[] = "the end line (a face and a text) may be missing";
constexpr const char NOTE_HEAD_VALUES[] = "the head holds %zu values";
constexpr const char NOTE_RECORD_VALUES[] = "each record holds %zu values, the last record's number is 0";
constexpr const char NOTE_SLIP[] = "%s; %s";
constexpr const char LOOKS_EMPTY[] = "the value is empty";
constexpr const char LOOKS_NUMBER[] = "%s reads like a number";
constexpr const char LOOKS_PICTURE[] = "%s reads like a picture name";
constexpr const char LOOKS_NO_NUMBER[] = "%s is not a number";
constexpr const char LOOKS_TEXT[] = "%s has no picture extension and reads like a text";
constexpr const char SLIP_COMMA_MISSING[] = "it would fit the next slot, %s: is a comma missing before it?";
constexpr const char SLIP_COMMA_TOO_MANY[] =
    "it would fit the slot before, %s: is there a comma too many before it?";
constexpr const char SLIP_EITHER[] = "a comma missing or one too many before it would move a value here";

// The hints: notes that name the likely fix of a slip.
constexpr const char NOTE_DID_YOU_MEAN[] = "did you mean '%s'?";
// The value as written, then the number in ASCII digits.
constexpr const char NOTE_FULL_WIDTH_DIGIT[] = "%s is a full-width digit; write %s";
constexpr const char NOTE_FULL_WIDTH_DIGITS[] = "%s is written in full-width digits; write %s";
constexpr const char NOTE_TWO_NAMES[] = "is a comma missing between '%s' and '%s'?";
// The full-width sign, then the text as it would be written with it.
constexpr const char NOTE_SPLIT_TEXT[] =
    "this ',' ends a value; if it belongs to the text, write the full-width '%s': '%s'";
// The text as it was cut, then the full-width sign.
constexpr const char NOTE_CUT_TEXT[] =
    "this ';' starts a comment and ends the text '%s' here; for a ';' in the text write the full-width '%s'";
constexpr const char NOTE_BACKSLASH[] = "on this system only '/' separates folders: write '%s'";

// The parts of a script, as the warnings name them.
constexpr const char PART_HEAD[] = "the head";
constexpr const char PART_END[] = "the end";
constexpr const char PART_RECORD[] = "record %d";

// The warnings of a read script.
constexpr const char WARN_NO_GLYPH[] = "'%s' (Shift-JIS %s) has no glyph in the font";
constexpr const char WARN_NO_CHARACTER[] = "the bytes %s are no Shift-JIS character";
constexpr const char WARN_BLANK_CELL[] = "%s: %s; the device shows a blank cell";
constexpr const char WARN_PARTS_SHARE_LINE[] =
    "this line holds values of %s and of %s, which starts here; %s may have a value too many or too few";
constexpr const char WARN_NOT_A_NUMBER[] = "%s is not a number and reads as %d";
constexpr const char WARN_MAKES_FINAL[] = ", which makes this record the final one";
constexpr const char WARN_TEXT_EXTENSION[] = "%s: the text %s ends in a picture extension";
// The graphic, its width, the device's width, and the nearest widths that
// scale evenly (the one below is left out when there is none).
constexpr const char WARN_UNEVEN_SCALE[] =
    "%s: %s is %d pixels wide and looks like pixel art: scaled to %d wide by nearest pixel, its cells "
    "come out uneven; a width of %d or %d scales evenly";
constexpr const char WARN_UNEVEN_SCALE_NARROW[] =
    "%s: %s is %d pixels wide and looks like pixel art: scaled to %d wide by nearest pixel, its cells "
    "come out uneven; a width of %d scales evenly";
constexpr const char WARN_PARAMETER_TWICE[] =
    "%s: %s is given the parameter %d here and %d at %s; the last one given is kept";

// The faults of a read script's values.
constexpr const char CAUSE_NO_SHIFT_JIS[] = "%s: '%s' has no Shift-JIS form, so the device cannot show it";
// The value, the entry it would be, the capacity, what the table holds.
constexpr const char CAUSE_TABLE_FULL[] = "%s would be %s %d, and a build holds at most %d distinct %ss";
constexpr const char CAUSE_TOO_MANY_RECORDS[] =
    "record %d would be one too many: a build holds at most %d records, the final one (number 0) included";

// A line of the usual layout that holds more or fewer values than its
// part: the part, the count and what the part holds.
constexpr const char CAUSE_LINE_VALUES[] = "%s holds %zu value%s; %s";
constexpr const char HOLDS_HEAD[] =
    "a head holds %zu (param0 to param2, the graphic, its parameter and the text)";
constexpr const char HOLDS_RECORD[] = "a record holds %zu (its number, face0, text0, face1 to face3, text1 to "
                                      "text10, the graphic and its parameter)";
constexpr const char HOLDS_END[] = "an end holds %zu (a face and a text)";
// The part as the message names it.
constexpr const char MESSAGE_HEAD[] = "head";
constexpr const char MESSAGE_END[] = "end";
// The likeliest place of the slip on such a line, where no hint (two names
// in one value, a text split by its comma) tells it.
constexpr const char NOTE_MISSING_IN_RUN[] = "is a comma missing in this run of commas?";
constexpr const char NOTE_MISSING_BEFORE[] = "is a value missing here, or a comma before or within %s?";
constexpr const char NOTE_MISSING_AT_END[] = "is a value missing at the end of the line?";
constexpr const char NOTE_EXTRA_IN_RUN[] = "is there a comma too many in this run of commas?";
constexpr const char NOTE_EXTRA_VALUE[] = "is %s a value too many?";
constexpr const char NOTE_RECORD_READ_AS_END[] =
    "this line holds %zu values, as a record does; it is read as the end because record %d's number %s";
constexpr const char NUMBER_READS_AS_0[] = "%s reads as 0";
constexpr const char NUMBER_EMPTY[] = "is empty and reads as 0";
// The layout's failures, at the value that named the entry.
constexpr const char CAUSE_FONT_FULL_AT[] =
    "%s: '%s' would be character %d of the font, which holds at most %d distinct characters";
constexpr const char CAUSE_FONT_FULL[] = "the font holds at most %d distinct characters";
constexpr const char CAUSE_TEXT_TOO_LONG[] = "holds %d characters, and a text holds at most %d";
// An image past the device's capacity, at the item or the section that
// passed it first: what the whole image needs.
constexpr const char CAUSE_ITEM_NEEDS[] = "does not fit: %s";
constexpr const char CAUSE_SECTION_NEEDS[] = "the %s section does not fit: %s";
// The bytes it needs, how far over, the capacity.
constexpr const char CAUSE_NEEDS[] = "the image needs %zu bytes, %zu more than the device's %zu";
constexpr const char CAUSE_NEEDS_MORE[] = "the image needs more than %zu bytes, and the device holds %zu";
// Its largest items, each at the value that named it: the rank, the kind,
// the name as written and the bytes; a graphic's shared chunks.
constexpr const char NOTE_LARGE_ITEM[] = "largest item %zu: the %s %s, %zu bytes";
constexpr const char NOTE_SHARING_SAVED[] = " (sharing chunks saved %zu)";
constexpr const char ITEM_TEXT[] = "text";
constexpr const char ITEM_FACE[] = "face";
constexpr const char ITEM_GRAPHIC[] = "graphic";
// What dithering costs the image (the bytes, with their plural's "s"), and
// what it needs without it.
constexpr const char NOTE_DITHER_COSTS[] = "--dither costs this build %zu byte%s: without it the image needs %zu";
constexpr const char CAUSE_TOO_MANY_CHUNKS[] =
    "brings chunk %d, and a build holds at most %d distinct graphic chunks";

// A wrong command line: one of these, then the usage line, on standard error.
constexpr const char MSG_UNKNOWN_OPTION[] = "gamepack: unknown option '%s'\n";
constexpr const char MSG_OPTION_NEEDS_VALUE[] = "gamepack: option '%s' needs a value\n";
constexpr const char MSG_SECOND_SCRIPT[] = "gamepack: one script at a time: '%s' after '%s'\n";
constexpr const char MSG_NO_SCRIPT[] = "gamepack: no script given\n";
constexpr const char MSG_UNKNOWN_ENCODING[] = "gamepack: unknown encoding '%s' (auto, utf-8 or shift-jis)\n";
// The values of --levels and --dither, shown as given.
constexpr const char MSG_BAD_LEVELS[] =
    "gamepack: --levels '%s': give three cut-offs T1,T2,T3 or four colours #rrggbb, comma-separated\n";
constexpr const char MSG_LEVELS_RANGE[] =
    "gamepack: --levels '%s': each cut-off is a whole number from 1 to 255\n";
constexpr const char MSG_LEVELS_NOT_RISING[] =
    "gamepack: --levels '%s': each cut-off must be above the one before\n";
constexpr const char MSG_COLOURS_NOT_RISING[] = "gamepack: --levels '%s': the colours' luminances %d, %d, "
                                                "%d, %d must rise from black's shade to white's\n";
constexpr const char MSG_BAD_DITHER[] = "gamepack: --dither '%s': the method is none, ordered or diffusion\n";
// A warning option's name that no warning has, then every name.
constexpr const char MSG_UNKNOWN_WARNING[] = "gamepack: unknown warning '%s' (%s)\n";
constexpr const char MSG_BAD_COLOUR[] = "gamepack: --color '%s': give auto, always or never\n";
constexpr const char MSG_DITHER_WITH_LEVELS[] =
    "gamepack: --dither '%s' draws in the default levels only, not with --levels '%s'\n";

// After the report of a build, on standard error only: how much of the
// device's memory the image takes. Used bytes, capacity, percent in whole
// and tenths, free bytes.
constexpr const char BUDGET_LINE[] = "gamepack: %zu of %zu bytes used (%zu.%zu%%), %zu free\n";

// The last line of --check: errors and warnings found, each count with its
// plural's "s" when it is not 1.
constexpr const char CHECK_SUMMARY[] = "%d error%s, %d warning%s\n";

// The command line: the usage line (on standard error after a wrong command
// line, first in --help), and what --help adds to it.
constexpr const char USAGE[] =
    "usage: gamepack [-q] [--check] [-Werror] [-Werror=NAME] [-Wno-NAME] [--color WHEN]\n"
    "                [--encoding ENC] [-o BASE] [-M DEPFILE] [--levels LEVELS]\n"
    "                [--dither METHOD] [--] SCRIPT\n";
constexpr const char HELP[] =
    "Builds SCRIPT's memory image as BASE.ihx and BASE_n.txt, with the report in BASE.log,\n"
    "BASE being SCRIPT without its extension. Options may stand before or after SCRIPT.\n"
    "\n"
    "  -o BASE        write BASE.ihx, BASE_n.txt and BASE.log instead; pictures are\n"
    "                 still looked for beside SCRIPT\n"
    "  -M DEPFILE     when the build succeeds, write to DEPFILE a make rule: the three\n"
    "                 written files depend on SCRIPT and on every picture it read\n"
    "  --check        read SCRIPT, look at every picture and lay the image out, report\n"
    "                 every error and warning, sorted by place, and write nothing, not\n"
    "                 even the log\n"
    "  --encoding ENC read SCRIPT as auto (the default: UTF-8 when it starts with the\n"
    "                 byte-order mark or is valid UTF-8 beyond ASCII, else Shift-JIS),\n"
    "                 utf-8 or shift-jis; a UTF-16 script (byte-order mark FF FE or\n"
    "                 FE FF) reads as its UTF-8 twin unless shift-jis is given\n"
    "  -Werror        fail on a warning as on an error\n"
    "  -Werror=NAME   fail on a warning of that name as on an error\n"
    "  -Wno-NAME      leave warnings of that name out; each warning's line ends in its\n"
    "                 name: missing-glyph, not-a-number, two-records, graphic-parameter,\n"
    "                 text-extension, uneven-scale (the option given last for a name wins)\n"
    "  --color WHEN   colour the lines that say where a problem is: auto (the default:\n"
    "                 on a terminal, unless NO_COLOR is set), always or never; the log\n"
    "                 never has colour\n"
    "  -q, --quiet    leave the report out of standard error (the log keeps it);\n"
    "                 warnings and errors still show\n"
    "  --levels LEVELS\n"
    "                 the gray levels of every face and graphic: three cut-offs T1,T2,T3\n"
    "                 rising within 1 to 255 (a gray below T1 is black, below T2 dark\n"
    "                 gray, below T3 light gray, the rest white; default 64,160,224), or\n"
    "                 four colours #rrggbb, black's shade first, each of which then takes\n"
    "                 its own shade and every other colour the nearest one\n"
    "  --dither METHOD\n"
    "                 none (the default), ordered (an 8x8 pattern that keeps equal areas\n"
    "                 equal) or diffusion (Floyd-Steinberg): draws the grays between the\n"
    "                 four shades as a mix of their neighbours; only with the default levels\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "  --             end of the options, for a SCRIPT that starts with -\n";

#endif
