#include "platform/dynamic_library.h"
