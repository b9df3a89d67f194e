#include "tools/sealcad/subcommands.h"

int runKeys(const GlobalOptions&, const ParsedCommand&) { return notAvailableYet("keys"); }
