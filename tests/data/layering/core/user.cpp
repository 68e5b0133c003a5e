// A core source that reaches a window header through a header of its own.
#include "core/user.h"
#include <vector>
