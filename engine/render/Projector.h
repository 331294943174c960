#pragma once
// A projector (the headlight beams on the road): switched by enabling it.

#include "engine/core/Behaviour.h"

namespace engine {

class Projector : public Behaviour {};

}  // namespace engine
