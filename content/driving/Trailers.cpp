#include "content/driving/Driving.h"

namespace content::driving {

void BuildTrailers() {}

}  // namespace content::driving
