#include "tools/sealcad/subcommands.h"

int runAbout(const GlobalOptions&, const ParsedCommand&) { return notAvailableYet("about"); }
