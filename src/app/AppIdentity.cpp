#include "AppIdentity.h"
