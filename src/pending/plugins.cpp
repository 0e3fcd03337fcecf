// Least versions of neighbouring functions until their modules provide them.
#include <string>

