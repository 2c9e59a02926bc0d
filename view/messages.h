// gameview's messages. Each names what is wrong in upper case, then the
// device address where it was found and what was found there.
#ifndef GAMEPACK_VIEW_MESSAGES_H
#define GAMEPACK_VIEW_MESSAGES_H

// The file.
constexpr const char MSG_CANNOT_OPEN[] = "CANNOT OPEN (%s)";
// A line of the HEX file that is no record the builder writes, with its
// number and one of the causes below.
constexpr const char MSG_BAD_HEX[] = "BAD HEX FILE (%s): line %d: %s";
constexpr const char HEX_NO_START[] = "no start code ':'";
constexpr const char HEX_BAD_DIGIT[] = "a bad digit at column %d";
constexpr const char HEX_CUT_SHORT[] = "the record is cut short";
// Names the checksum that would have matched, not the one found, in at least two digits: 10 prints
// as 0A.
constexpr const char HEX_CHECKSUM[] = "the checksum should be %02X";
constexpr const char HEX_JUNK[] = "something follows the checksum, at column %d";
constexpr const char HEX_RECORD_TYPE[] =
    "a record of type %02X, neither data (00), end (01) nor an extended address of 0 (02, 04)";
// Takes the count and then the plural ending as a string, which must be passed even when empty: 1
// with "" reads "1 byte", 3 with "s" reads "3 bytes". HEX_END_DATA takes the same pair.
constexpr const char HEX_EXTENDED_SIZE[] = "an extended address record of %d byte%s, not 2";
constexpr const char HEX_EXTENDED[] =
    "an extended address of %04X, which puts the data outside the device's 16-bit addresses";
constexpr const char HEX_PAST_FFFF[] = "the record runs past address FFFF";
constexpr const char HEX_DATA_EMPTY[] = "a data record of 0 bytes";
constexpr const char HEX_END_DATA[] = "an end record of %d byte%s, not 0";
constexpr const char HEX_AFTER_END[] = "a line after the end record";
constexpr const char HEX_NO_DATA[] = "no data records";
// The line number here is that of the earlier record; the line that repeats the byte is already
// named by MSG_BAD_HEX.
constexpr const char HEX_GIVEN_TWICE[] = "byte %04X is given again, after line %d";
// Both ends belong to the hole: with data up to 01FF and a record at 0210, the range reads
// 0200-020F.
constexpr const char HEX_HOLE[] = "no record gives the bytes %04X-%04X before this record's";
constexpr const char MSG_NO_END[] =
    "NO END RECORD (%s): the file stops without its end record, so the image may be cut off";
// The address found comes first, the one wanted second. Two %04X values swapped by mistake still
// compile and still read well, so the order matters in every message that sets found against
// wanted.
constexpr const char MSG_NOT_AT_LOAD_ADDRESS[] =
    "NOT AT LOAD ADDRESS (%s): the image starts at %04X, not %04X";
constexpr const char MSG_TOO_LARGE[] = "TOO LARGE (%s): the image holds %u bytes, more than %u";
constexpr const char MSG_CANNOT_WRITE[] = "CANNOT WRITE (%s)";
// Has no line end because both of its users add one: failWith on standard error, and --help on
// standard output, where HELP follows.
constexpr const char MSG_USAGE[] = "usage: gameview [--scale N] [--check | --json] GAME.ihx [OUTDIR]";
// What --help adds to the usage line.
constexpr const char HELP[] =
    "Checks the memory image in GAME.ihx and lists what it holds. Unless --check is given,\n"
    "writes text_NN.png, face_NN.png, graphic_NN.png, sheet.png and index.html into OUTDIR\n"
    "(GAME_view/ by default), each device pixel N by N pixels (--scale, 1 to 8, default 3).\n"
    "--json writes what the check found as one JSON object on standard output instead, and no file.\n";
// The range is spelled out here and in HELP, while parseScale takes its limit from MAX_SCALE, so a
// new limit means changing both texts. The %s is empty when --scale is the last argument.
constexpr const char MSG_BAD_SCALE[] = "BAD SCALE (%s): the scale is a whole number from 1 to 8";

// The header and the index.
constexpr const char MSG_CUT_SHORT[] = "CUT SHORT at %04X: the image ends inside its %s";
constexpr const char MSG_HEADER_WORD[] = "BAD HEADER at %04X: the first word is %04X, not 0";
// The header's pointers.
constexpr const char MSG_HEADER_BEFORE[] = "BAD HEADER at %04X: %s points before the image (%04X)";
constexpr const char MSG_HEADER_PAST[] = "BAD HEADER at %04X: %s points past the end (%04X)";
// Unlike its two neighbours, this takes a second string, the place pointed into, before the target
// address.
constexpr const char MSG_HEADER_INTO[] = "BAD HEADER at %04X: %s points into %s (%04X)";
constexpr const char MSG_GAME_NOT_BEHIND[] =
    "BAD HEADER at %04X: GAME points to %04X, not right behind GAME_INIT (%04X)";
constexpr const char MSG_GAME_INIT_NOT_BEFORE[] =
    "BAD HEADER at %04X: GAME_INIT points to %04X, not right before GAME (%04X)";
// Three hexadecimal addresses come first: where the pointer stands, where it points and where the
// font starts. The last figure is a decimal text number.
constexpr const char MSG_FONT_ELSEWHERE[] =
    "BAD HEADER at %04X: FONT points to %04X, but the font starts at %04X, behind text %d";
// Index entries.
constexpr const char MSG_POINTS_BEFORE[] = "BAD POINTER at %04X: %s points before the image (%04X)";
constexpr const char MSG_POINTS_PAST[] = "BAD POINTER at %04X: %s points past the end (%04X)";
constexpr const char MSG_INDEX_ODD[] = "BAD INDEX at %04X: text 0 points to %04X, inside the index";
// The lower limit is fixed in the wording and only the upper one is an argument. Three entries are
// one text, one face and one graphic, the least that MSG_NO_TEXT and MSG_NO_ROOM_FOR_ITEMS leave
// possible.
constexpr const char MSG_INDEX_COUNT[] = "BAD INDEX at %04X: the index holds %d entries, not 3 to %d";
// Each item number is followed by that item's own address, the offending item first.
constexpr const char MSG_INDEX_ORDER[] =
    "BAD INDEX at %04X: item %d (%04X) does not come after item %d (%04X)";

// Texts and the font.
constexpr const char MSG_TEXT_NOT_RECORD[] =
    "BAD INDEX at %04X: text %d points to %04X, not to its record at %04X";
constexpr const char MSG_TEXT_PAST_FONT[] =
    "BAD TEXT at %04X: text %d counts %d glyphs, past the font (%04X)";
constexpr const char MSG_TOO_MANY_TEXTS[] = "BAD TEXT at %04X: more than %d texts before the font";
constexpr const char MSG_TEXT_NO_ENTRY[] = "BAD INDEX at %04X: the text record at %04X has no index entry";
constexpr const char MSG_NO_ROOM_FOR_ITEMS[] =
    "BAD INDEX at %04X: %d texts leave no face and graphic among the %d entries";
constexpr const char MSG_NO_TEXT[] = "BAD TEXT at %04X: no text stands before the font";
constexpr const char MSG_GLYPH_ORDER[] = "BAD TEXT at %04X: text %d uses glyph %d before glyph %d";
constexpr const char MSG_GLYPH_BEYOND[] =
    "BAD TEXT at %04X: text %d uses glyph %d, beyond the font's %d glyphs";
constexpr const char MSG_FONT_SIZE[] = "BAD FONT at %04X: its %d bytes are no whole number of glyphs";
// Held first, used second. With MSG_GLYPH_BEYOND this covers both ways in which the font and the
// texts can disagree on the number of glyphs.
constexpr const char MSG_FONT_UNUSED[] = "BAD FONT at %04X: it holds %d glyphs, but the texts use %d";

// Faces.
constexpr const char MSG_FACE_EMPTY[] = "BAD FACE at %04X: face %d holds no band";
constexpr const char MSG_FACE_NO_GROUPS[] = "BAD FACE at %04X: face %d band %d counts no group";
// Band 0 sets the width for its whole face, so a later band is measured against it and not against
// the band just before.
constexpr const char MSG_FACE_WIDTH[] =
    "BAD FACE at %04X: face %d band %d counts %d groups, not %d like band 0";
constexpr const char MSG_FACE_PLANE[] =
    "BAD FACE at %04X: face %d band %d has two planes but only black and white";
constexpr const char MSG_FACE_CUT[] = "BAD FACE at %04X: face %d band %d runs past the face's end (%04X)";

// Graphics and their chunks.
constexpr const char MSG_GRAPHIC_CUT[] =
    "BAD GRAPHIC at %04X: graphic %d's record runs past GAME_INIT (%04X)";
constexpr const char MSG_GRAPHIC_OVERLAP[] =
    "BAD GRAPHIC at %04X: graphic %d's record runs into graphic %d's record";
constexpr const char MSG_GRAPHIC_ROWS[] = "BAD GRAPHIC at %04X: graphic %d has no rows";
constexpr const char MSG_GRAPHIC_FIGURE[] = "BAD GRAPHIC at %04X: graphic %d's band figure is %d, not %d";
// A plane's list holds one pointer more than the graphic has bands, the last one repeated: three
// bands at A, B and C are listed as A, B, C, C.
constexpr const char MSG_GRAPHIC_LIST_END[] =
    "BAD GRAPHIC at %04X: graphic %d's plane %d list does not end with its last band again";
constexpr const char MSG_GRAPHIC_START[] =
    "BAD POINTER at %04X: graphic 0's first chunk (%04X) is not behind the last face (%04X)";
// A chunk pointer has two valid targets: a chunk already stored, which is then shared, or the
// address where the next new chunk begins. That second address closes the message.
constexpr const char MSG_CHUNK_POINTER[] = "BAD POINTER at %04X: graphic %d plane %d band %d points to %04X, "
                                           "neither a chunk stored before nor the next one (%04X)";
constexpr const char MSG_CHUNK_SLACK[] = "BAD CHUNK at %04X: slack byte %d is above %d";
constexpr const char MSG_CHUNK_TOKEN[] = "BAD CHUNK at %04X: token %02X is neither a run nor a literal";
constexpr const char MSG_CHUNK_WIDE[] = "BAD CHUNK at %04X: a token reaches past column %d";
constexpr const char MSG_CHUNK_CUT[] = "BAD CHUNK at %04X: the chunk runs into graphic %d's record (%04X)";
constexpr const char MSG_CHUNK_PACKING[] =
    "BAD CHUNK at %04X: its columns are not packed the way the builder packs them";
// Stricter than decoding: a chunk may unpack without trouble and still be refused because its
// bytes differ from the builder's own packing.
constexpr const char MSG_CHUNK_REPEATS[] = "BAD CHUNK at %04X: it repeats the chunk at %04X";
constexpr const char MSG_TOO_MANY_CHUNKS[] = "BAD CHUNK at %04X: more than %d chunks";
constexpr const char MSG_SECTION_GAP[] = "BAD GRAPHIC at %04X: %d bytes up to %s belong to no chunk";

// The game records.
constexpr const char MSG_GAME_SIZE[] =
    "BAD RECORD at %04X: the GAME section's %d bytes are no whole number of records";
constexpr const char MSG_TOO_MANY_RECORDS[] = "BAD RECORD at %04X: %d game records, more than %d";
constexpr const char MSG_GAME_END[] = "BAD RECORD at %04X: the records end with %02X, not FF";
constexpr const char MSG_FINAL_NUMBER[] = "BAD RECORD at %04X: the final record's number is %d, not 0";
constexpr const char MSG_FIRST_GRAPHIC[] =
    "BAD ITEM at %04X: the first graphic is item %d, not one of items %d to %d";
// The wording supplies an article for the first name only, so the second string has to bring
// whatever it needs.
constexpr const char MSG_ITEM_KIND[] = "BAD ITEM at %04X: a %s stands here, but item %d is %s";
// Mixes item numbers with numbers within a kind. With six texts, an example reads "item 9 is face
// 3, named before face 2 (item 8)".
constexpr const char MSG_ITEM_ORDER[] =
    "BAD ITEM at %04X: item %d is %s %d, named before %s %d (item %d)";
// The number counts within the kind named by the %s; it is not the item number.
constexpr const char MSG_ITEM_UNUSED[] = "BAD ITEM at %04X: no record names %s %d";

#endif
