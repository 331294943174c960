#pragma once
// The garage's customisation kinds. Color (the body colour) and Glass have no
// mounts; the others are the accessory kinds. The wheel kind is spelled
// Wheeel here and Wheel everywhere else.

enum class UpgradingType : int {
    None = 0,
    Wheeel = 1,
    Wheelr = 2,
    pich = 3,
    pichJ = 4,
    Color = 5,
    Egzoz = 6,
    Plack = 7,
    Barband = 8,
    Farman = 9,
    Glass = 10,
    topy = 11,
    topyJ = 12,
    light = 13,
    Meh = 14,
    Police = 15,
};
