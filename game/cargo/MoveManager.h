#pragma once
// The older pick-up and drop-off job: a pick-up marker at one of several
// points; starting the job there puts a load on each of the truck's load
// mounts and places a drop-off marker; ending it there takes the loads off,
// pays the fixed reward and places a new pick-up marker. Nothing is stored.

#include <vector>

#include "engine/Engine.h"
#include "engine/ui/Text.h"

class CarCode;

class MoveManager : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Panel_EndMove;
    engine::Ref<engine::GameObject> Panel_StartMove;
    engine::Ref<engine::GameObject> Panel_Score;
    std::vector<engine::Ref<engine::Transform>> EndPositions;
    std::vector<engine::Ref<engine::Transform>> StartPosition;
    engine::Ref<engine::GameObject> StartModel;  // template: StartMove, trigger, tag "StartMove"
    engine::Ref<engine::GameObject> EndModel;    // template: EndMove, trigger, tag "EndMove"
    int Price = 0;
    engine::Ref<engine::Text> currency;
    engine::Ref<engine::Text> ShowScore;
    engine::Ref<engine::Text> ShowScorePnelStart;  // not used by any operation
    engine::Ref<engine::GameObject> ModelMove;     // template of the load
    engine::Ref<engine::GameObject> em;            // the drop-off marker of the running job
    engine::Ref<engine::GameObject> sm;            // the pick-up marker the job started at
    engine::Ref<CarCode> customizer;               // the truck's rig the loads were put on

    // Places the first pick-up marker.
    void Start() override;

    // The start panel's control: starts the job.
    void StartMove();
    // The end panel's control: ends the job and pays.
    void EndMove();
    // Places a new pick-up marker at a random pick-up point.
    void RandomInstanc();

    bool running() const { return jobRunning; }

private:
    // Picks a uniformly random element of a list of points (none for an empty list).
    static engine::Transform* RandomPoint(const std::vector<engine::Ref<engine::Transform>>& points);

    engine::Ref<engine::GameObject> placedStart;  // the pick-up marker placed last
    bool jobRunning = false;
};
