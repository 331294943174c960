#include "game/garage/CarManager1.h"
