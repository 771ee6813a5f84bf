#include "platform/lead_byte.h"
