#include "iso/isobuilder.h"
bool buildIsoImage(const JobParams &) { return false; }
