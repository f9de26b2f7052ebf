#pragma once

// The whole program behind main(): single-instance check, start-up routine, main
// window, event loop. Returns the process exit code.
int runVelmora(int argc, char **argv);

// Registers the icon and help resources compiled into the GUI library.
void initVelmoraResources();
