// The standard streams and arguments on POSIX systems: as they stand.
#include "common/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

void terminalStart(int &, char **&) {}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool stderrExpectsUtf8()
{
    if (!isatty(STDERR_FILENO))
        return false;
    if (!std::setlocale(LC_CTYPE, ""))
        return false;
    const char *codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}
