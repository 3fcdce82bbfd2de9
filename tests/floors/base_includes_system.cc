// Built as a file of base/, the portable floor: the system's headers are
// above it, so this include must not be found.
#include "base/sys/os_file.h"
