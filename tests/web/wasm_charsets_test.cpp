// The wasm build's character set tables are what this machine's iconv
// gives: tools/wasmcharsets makes common/text_wasm_tables.inc again, byte
// for byte, so that a table edited by hand or made from another C library
// shows here.
#include <gtest/gtest.h>

#include "testutil.h"

TEST(WasmCharsets, TheCommittedTablesAreWhatIconvGives)
{
    std::string out = makeTempDir() + "/tables.inc";
    RunResult r = runCommand(shellQuote(WASMCHARSETS_EXE) + " " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string made = readFile(out), committed = readFile(std::string(SOURCE_DIR) + "/common/text_wasm_tables.inc");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(made == committed) << "common/text_wasm_tables.inc differs from what build/wasmcharsets writes";
    // Microsoft's extensions are in: NEC's row 13 (87 40, U+2460) and the
    // IBM rows (FA 40, U+2170), which emscripten's own iconv lacks.
    EXPECT_NE(committed.find("0x2460"), std::string::npos);
    EXPECT_NE(committed.find("0x2170"), std::string::npos);
}
