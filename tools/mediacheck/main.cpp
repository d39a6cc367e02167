// mediacheck: see mediacheck.h.
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediaset/tool_main.h"

// Passes the process's arguments and RunMediacheck to RunTool and returns whatever status it
// returns.
int main(int argc, char** argv)
{
    return RunTool(argc, argv, RunMediacheck);
}
