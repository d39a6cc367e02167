// mediakit: see mediakit.h.
#include "tools/mediakit/mediakit.h"
#include "tools/mediakit/staging.h"
#include "tools/mediaset/tool_main.h"

int main(int argc, char** argv)
{
    // Interrupted or terminated, the run stops where it is safe to and
    // cleans up; then it ends by the signal, as its caller expects.
    CatchStopSignals();
    int status = RunTool(argc, argv, RunMediakit);
    std::cout.flush();
    RaiseStopSignal();
    return status;
}
