// The quorls executable: the platform's start-up with the module it is built with.
#include "host/host.h"
#include "host/secret_safety.h"

int main(int argc, char** argv) {
    platform::KeepSecretsOffTheDisk();
    return platform::RunHost(argc, argv, platform::HostedModule());
}
