#pragma once
// Builds the invisible walls of a road from a drawn polyline: two rows of
// solid vertical boxes at a fixed distance either side of the line, mitred at
// the corners, kept under one holder object below this component's object.

#include <string>
#include <vector>

#include "engine/Engine.h"

class RoadBoundaryPath : public engine::Behaviour {
public:
    float allowedRoadWidth = 8.0f;
    float wallHeight = 2.5f;
    float wallThickness = 0.3f;
    // Settings of the point-placing tool; the component never reads them.
    bool isDrawing = false;
    int drawMask = ~0;
    float raycastDistance = 10000.0f;
    // The polyline, in this object's local space.
    std::vector<engine::Vector3> localPoints;
    static constexpr const char* GeneratedHolderName = "__GeneratedRoadBoundary";

    const std::vector<engine::Vector3>& Points() const { return localPoints; }
    // Appends a world point, stored in local space.
    void AddWorldPoint(const engine::Vector3& worldPoint);
    void UndoLastPoint();
    // Removes every point and the walls.
    void ClearPath();
    // Rebuilds the walls from the points.
    void BuildBoundary();
    // Removes the holder and its walls.
    void ClearGeneratedWalls();

    static engine::Vector3 FlatDirection(const engine::Vector3& a, const engine::Vector3& b);

private:
    void CreateWall(engine::Transform* holder, const std::string& wallName, const engine::Vector3& a,
                    const engine::Vector3& b);
    static void DestroyObjectSafe(engine::Object* obj);
};
