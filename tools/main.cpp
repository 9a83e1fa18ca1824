// The tarvex program: the command line handed to the tool's commands.
#include "filelayer.h"
#include "tool.h"

int main(int argc, char **argv) {
    tarvexfmt::cleanuponinterrupt();
    return tarvexcli::tool(std::vector<std::string>(argv + 1, argv + argc));
}
