#pragma once
// The driver's inputs to a vehicle, each 0..1 (steer -1..1, negative to the left).

struct Rovan_Inputs {
    float throttleInput = 0;
    float brakeInput = 0;
    float steerInput = 0;
    float handbrakeInput = 0;
};
