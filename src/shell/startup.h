#pragma once

// The whole program behind main(): single-instance check, start-up routine, main
// window, event loop. Returns the process exit code.
int runVelmora(int argc, char **argv);

// Registers the resources compiled into the GUI library (icons, help, translations) and
// sets the style sheet among them on the application.
void initVelmoraResources();
