// mediakit: see mediakit.h.
#include "tools/mediakit/mediakit.h"
#include "tools/mediaset/tool_main.h"

int main(int argc, char** argv)
{
    return RunTool(argc, argv, RunMediakit);
}
