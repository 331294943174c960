#include "content/driving/Driving.h"

namespace content::driving {

void BuildWorld() {}

}  // namespace content::driving
