// The quorls executable: the platform's start-up with the module it is built with.
#include "host/host.h"

int main(int argc, char** argv) { return platform::RunHost(argc, argv, platform::HostedModule()); }
