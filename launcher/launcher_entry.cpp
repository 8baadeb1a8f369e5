// The launcher program a player starts.
#include "launcher/launcher_flow.h"

int main(int argc, char** argv)
{
    return launcher_main(argc, argv);
}
