#include "common/AppIdentity.h"
