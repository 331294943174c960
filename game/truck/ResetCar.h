#pragma once
// A marker component of the scene; it has no fields and no behaviour.

#include "engine/core/Behaviour.h"

class ResetCar : public engine::Behaviour {};
