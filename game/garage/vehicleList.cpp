#include "game/garage/vehicleList.h"
