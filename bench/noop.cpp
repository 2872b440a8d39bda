// A trivial program of ours, built like the others: the floor for the cost
// of starting a process.
#include "platform/startup.h"

int main() {
    platform::prepareProcess();
    return 0;
}
